#pragma once

#include <QMainWindow>

#include <functional>

class QCloseEvent;

namespace tamrel::host {

// The single main window (label "main", title "Tamrel", 1100 × 760, at least 380 × 560). Closing it keeps
// the page and its state: the window hides while the desktop has a notification area for the tray icon,
// and is minimised otherwise (see CloseBehaviour). It has no menu bar; its quit shortcut (Ctrl+Q) asks the
// host to end the process. Main thread only.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // `trayAvailable` is asked at each close; by default the desktop's answer.
    explicit MainWindow(QWidget* parent = nullptr, std::function<bool()> trayAvailable = {});

    // Shows the window, restores it when minimised, raises it and gives it focus, in that order.
    void showMainWindow();

Q_SIGNALS:
    // The quit shortcut was pressed; the host decides what follows.
    void quitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<bool()> m_trayAvailable;
};

} // namespace tamrel::host
