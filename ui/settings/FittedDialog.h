#pragma once

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tamrel::ui {

// A window-modal dialog over its parent's window that always fits inside it: a heading, a scrolling body
// and a footer of buttons that stays outside the scrolling part, so the buttons can be reached at any
// window size. It follows the window's size and keeps the window's layout direction. Main thread only.
class FittedDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FittedDialog(QWidget* parent);

    void setHeading(const QString& text);
    QVBoxLayout* body() const { return m_body; }
    // Buttons are added at the end side, in reading order.
    QHBoxLayout* footer() const { return m_footer; }
    // Places the dialog inside the window again (after the window was resized).
    void fitToWindow();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_heading = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_body = nullptr;
    QHBoxLayout* m_footer = nullptr;
};

} // namespace tamrel::ui
