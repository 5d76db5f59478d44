/*
 * Starts from the given palette lightness, then asks the desktop portal over D-Bus and lets its
 * answer replace that start value. The reply and later change signals take the same path: the
 * variant is unwrapped, read as an unsigned integer and handed to setDark(), which announces real
 * changes. The read is asynchronous, so construction does not wait for it.
 */
#include "ui/theme/SystemColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPalette>

namespace tamrel::ui {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
// A portal that is not running must not hold the theme back for long.
constexpr int kTimeoutMs = 1000;

// The setting arrives as a variant, and from Read() as a variant inside a variant.
QVariant unwrap(QVariant value)
{
    // The Read() reply needs two passes, one for each variant layer; a value from the signal
    // usually arrives here already bare and needs none.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

bool SystemColorScheme::isDarkPalette(const QPalette& palette)
{
    // Equal lightness counts as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

SystemColorScheme::SystemColorScheme(bool paletteIsDark, QObject* parent) : QObject(parent), m_dark(paletteIsDark)
{

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the read is sent, so a change made while the reply is under way is not
    // missed.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, kTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &SystemColorScheme::onReadFinished);
}

void SystemColorScheme::onReadFinished(QDBusPendingCallWatcher* watcher)
{
    // Deleted later, not at once, because the watcher is still emitting the signal that led here.
    watcher->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    if (reply.isError())
        return;
    bool ok = false;
    const uint scheme = unwrap(reply.argumentAt(0)).toUInt(&ok);
    // Only 1 means dark; 0 or 2 gives light even if the palette was dark. A value that is no
    // number changes nothing.
    if (ok)
        setDark(scheme == 1);
}

void SystemColorScheme::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group != kGroup || key != kKey)
        return;
    bool ok = false;
    const uint scheme = unwrap(value.variant()).toUInt(&ok);
    if (ok)
        setDark(scheme == 1);
}

void SystemColorScheme::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT changed(dark);
}

} // namespace tamrel::ui

#include "moc_SystemColorScheme.cpp"
