#pragma once

#include <QWidget>

class QLabel;

namespace tamrel::ui {

class ScreenContext;

// The messages line: the error text of the last `run` (alert, danger colour) and its success text (status,
// success colour), each shown only while set and announced to assistive technology when it appears.
// Main thread only.
class MessagesLine : public QWidget
{
    Q_OBJECT

public:
    explicit MessagesLine(ScreenContext& context, QWidget* parent = nullptr);

    QLabel* alertLabel() const { return m_alert; }
    QLabel* statusLabel() const { return m_status; }

private:
    void refresh();

    ScreenContext& m_context;
    QLabel* m_alert = nullptr;
    QLabel* m_status = nullptr;
};

} // namespace tamrel::ui
