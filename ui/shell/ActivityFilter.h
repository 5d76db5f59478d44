#pragma once

#include <QObject>

#include <functional>

namespace tamrel::ui {

// Counts the user's activity for the idle lock: every mouse press, key press, wheel turn and focus change
// anywhere in the application calls `onActivity`. Installed on the application while it lives; it never
// consumes an event. Main thread only.
class ActivityFilter : public QObject
{
    Q_OBJECT

public:
    explicit ActivityFilter(std::function<void()> onActivity, QObject* parent = nullptr);
    ~ActivityFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_onActivity;
};

} // namespace tamrel::ui
