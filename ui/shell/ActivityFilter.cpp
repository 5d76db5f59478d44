/*
 * Watches the application's events before their receivers get them and turns four kinds into a
 * call of the callback.
 */
#include "ui/shell/ActivityFilter.h"

#include <QCoreApplication>
#include <QEvent>

namespace tamrel::ui {

ActivityFilter::ActivityFilter(std::function<void()> onActivity, QObject* parent)
    : QObject(parent), m_onActivity(std::move(onActivity))
{
    QCoreApplication::instance()->installEventFilter(this);
}

// At shutdown the application object may be gone before this filter, and instance() is then null.
ActivityFilter::~ActivityFilter()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool ActivityFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::FocusIn:
        m_onActivity();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tamrel::ui

#include "moc_ActivityFilter.cpp"
