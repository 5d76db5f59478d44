#pragma once

#include <QMainWindow>

class QCloseEvent;

namespace tamrel::host {

// The single main window (label "main", title "Tamrel", 1100 × 760, at least 380 × 560). Closing it hides
// it, so the page keeps its state; the File menu's Quit (Ctrl+Q) asks the host to end the process.
// Main thread only.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Shows the window, restores it when minimised, raises it and gives it focus, in that order.
    void showMainWindow();

Q_SIGNALS:
    // The application menu's Quit was chosen; the host decides what follows.
    void quitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace tamrel::host
