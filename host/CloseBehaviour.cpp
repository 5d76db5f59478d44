/*
 * Keeps the Hide-or-Minimise choice apart from the desktop query, so the choice itself needs no
 * QApplication.
 */
#include "host/CloseBehaviour.h"

#include <QSystemTrayIcon>

namespace tamrel::host {

CloseBehaviour closeBehaviour(bool trayAvailable)
{
    return trayAvailable ? CloseBehaviour::Hide : CloseBehaviour::Minimise;
}

bool systemTrayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace tamrel::host
