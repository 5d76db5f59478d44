#include "host/ScreenLockQuery.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QVariant>

namespace tamrel::host {
namespace {

// D-Bus waits 25 seconds by default; the monitor polls every 2.
constexpr int kDefaultTimeoutMs = 500;

bool isTrue(QVariant value)
{
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value.metaType() == QMetaType::fromType<bool>() && value.toBool();
}

bool answersTrue(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs)
{
    if (!bus.isConnected())
        return false;
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
           isTrue(reply.arguments().constFirst());
}

} // namespace

ScreenLockQuery::ScreenLockQuery()
    : ScreenLockQuery(QDBusConnection::sessionBus(), QDBusConnection::systemBus(), kDefaultTimeoutMs)
{}

ScreenLockQuery::ScreenLockQuery(QDBusConnection screenSaverBus, QDBusConnection loginBus, int timeoutMs)
    : m_screenSaverBus(std::move(screenSaverBus)), m_loginBus(std::move(loginBus)), m_timeoutMs(timeoutMs)
{}

bool ScreenLockQuery::isLocked() const
{
    const QDBusMessage screenSaver = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetActive"));
    if (answersTrue(m_screenSaverBus, screenSaver, m_timeoutMs))
        return true;
    // Desktops without the screen-saver interface (GNOME among them) still report the lock to logind.
    // "auto" is the caller's own session, or the user's display session when the caller has none.
    QDBusMessage login = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/auto"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    login.setArguments({QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("LockedHint")});
    return answersTrue(m_loginBus, login, m_timeoutMs);
}

} // namespace tamrel::host
