#pragma once

#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace tamrel::ui {

// Sets a dynamic property that the application style sheet selects on, and makes the style see the change
// (Qt re-reads property selectors only on a new polish).
inline void setStyleProperty(QWidget* widget, const char* name, const QVariant& value)
{
    if (widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace tamrel::ui
