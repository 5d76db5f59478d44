#pragma once

// Drives widgets as a screen reader does: through their accessible interface, never their C++ API.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QWidget>

namespace tamrel::test {

// Performs the widget's first accessible action (what a screen reader's "activate" does); false when the
// widget offers none.
inline bool activateAccessibly(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QAccessibleActionInterface* actions = accessible ? accessible->actionInterface() : nullptr;
    if (!actions || actions->actionNames().isEmpty())
        return false;
    actions->doAction(actions->actionNames().first());
    return true;
}

inline QAccessible::Role accessibleRole(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->role();
}

inline bool accessiblyChecked(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->state().checked;
}

inline QString accessibleName(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

} // namespace tamrel::test
