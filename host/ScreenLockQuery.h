#pragma once

#include <QDBusConnection>
#include <QString>

namespace tamrel::host {

// Answers whether the login session's screen is locked now. The screen saver's
// org.freedesktop.ScreenSaver.GetActive (session bus) is asked first, then logind's LockedHint of this
// session (system bus); the screen counts as locked when either says so with a boolean true. A missing
// service, an error, a non-boolean answer or no answer within the timeout counts as not locked. Safe to
// call from any thread; each call blocks for at most two timeouts.
class ScreenLockQuery
{
public:
    // The desktop's session bus and the system bus, with a short timeout.
    ScreenLockQuery();
    // `screenSaverBus` carries the screen saver, `loginBus` logind (tests pass their own buses).
    ScreenLockQuery(QDBusConnection screenSaverBus, QDBusConnection loginBus, int timeoutMs);

    bool isLocked() const;

private:
    QDBusConnection m_screenSaverBus;
    QDBusConnection m_loginBus;
    int m_timeoutMs;
};

} // namespace tamrel::host
