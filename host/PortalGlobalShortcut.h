#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace tamrel::host {

class HostEvents;

// One entry of the desktop portal's a(sa{sv}) shortcut lists: an id and its properties.
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

// The system-wide shortcut where X11 grabs do not exist (Wayland): asked of the desktop portal's
// org.freedesktop.portal.GlobalShortcuts interface, which lets the desktop (and the user) decide the keys;
// Ctrl+Shift+Space is only the preferred trigger. An activation shows the main window, then sends
// "tamrel://shortcut". Without the portal, or when the desktop or the user refuses, the shortcut is silently
// absent. Main thread only.
class PortalGlobalShortcut : public QObject
{
    Q_OBJECT

public:
    // The id the shortcut is bound under, stable so the desktop can remember the user's choice of keys.
    static QString shortcutId() { return QStringLiteral("show-window"); }

    // `events` must outlive this object. Starts asking the portal on `bus` at once; nothing waits for it.
    PortalGlobalShortcut(HostEvents& events, std::function<void()> showMainWindow,
                         QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    // Closes the portal session, which releases the shortcut.
    ~PortalGlobalShortcut() override;

    // Whether the portal has bound the shortcut.
    bool isRegistered() const { return m_registered; }

Q_SIGNALS:
    // The portal answered the binding; `registered` tells whether the shortcut is now in place.
    void settled(bool registered);

private Q_SLOTS:
    void onSessionResponse(uint response, const QVariantMap& results);
    void onBindResponse(uint response, const QVariantMap& results);
    void onActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);

private:
    // Sends a portal request whose answer arrives as a Response signal on its request object, delivered to
    // `slot`. Listens on the predicted object path before sending, so the answer cannot be missed.
    void request(const QString& method, QVariantList arguments, QVariantMap options, const char* slot);
    void giveUp();

    HostEvents& m_events;
    std::function<void()> m_showMainWindow;
    QDBusConnection m_bus;
    QString m_requestPath; // of the request whose answer is awaited, empty when none is
    QString m_session;
    bool m_registered = false;
    int m_tokens = 0;
};

} // namespace tamrel::host

Q_DECLARE_METATYPE(tamrel::host::PortalShortcut)
