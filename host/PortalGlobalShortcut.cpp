/*
 * Obtains one system-wide shortcut through two chained asynchronous portal calls. The constructor
 * sends CreateSession, onSessionResponse stores the session and sends BindShortcuts, and
 * onBindResponse decides whether the shortcut is in place. Both calls go through request(), which
 * tracks a single outstanding request in m_requestPath, so a response handler must drop its
 * subscription and clear that path before the next request starts. A failed step ends in giveUp(),
 * and activations are ignored until m_registered is set.
 */
#include "host/PortalGlobalShortcut.h"

#include "host/HostEvents.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QList>

namespace tamrel::host {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Request objects live at a path made of the caller's unique name and the token it chose.
QString requestPath(const QDBusConnection& bus, const QString& token)
{
    // With the unique name ":1.42" and the token "tamrel1" this gives
    // "/org/freedesktop/portal/desktop/request/1_42/tamrel1".
    QString sender = bus.baseService();
    sender.remove(0, 1); // the leading ':'
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

} // namespace

// The field order, id then properties, is the wire format (sa{sv}); the reading operator below
// must keep the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

PortalGlobalShortcut::PortalGlobalShortcut(HostEvents& events, std::function<void()> showMainWindow,
                                           QDBusConnection bus, QObject* parent)
    : QObject(parent), m_events(events), m_showMainWindow(std::move(showMainWindow)), m_bus(std::move(bus))
{
    // Qt D-Bus can marshal the entry and its list only once both types are registered, so this
    // precedes the BindShortcuts call that carries them.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // Without a bus nothing is asked: settled() is not emitted and isRegistered() stays false.
    if (!m_bus.isConnected())
        return;
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"), QStringLiteral("tamrel_session"));
    request(QStringLiteral("CreateSession"), {}, options, SLOT(onSessionResponse(uint, QVariantMap)));
}

PortalGlobalShortcut::~PortalGlobalShortcut()
{
    if (m_session.isEmpty() || !m_bus.isConnected())
        return;
    const QDBusMessage close = QDBusMessage::createMethodCall(
        kService, m_session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close"));
    m_bus.send(close);
}

void PortalGlobalShortcut::request(const QString& method, QVariantList arguments, QVariantMap options, const char* slot)
{
    // The counter gives each request its own path, "tamrel1" and then "tamrel2", which lets a late
    // method reply be told from the current request.
    const QString token = QStringLiteral("tamrel%1").arg(++m_tokens);
    options.insert(QStringLiteral("handle_token"), token);
    m_requestPath = requestPath(m_bus, token);
    m_bus.connect(kService, m_requestPath, kRequestInterface, QStringLiteral("Response"), this, slot);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    // The portal methods used here take the options map as their last argument, so callers pass
    // only what comes before it.
    arguments.append(options);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // Copied because m_requestPath may already be cleared or belong to the next request when the
    // method reply arrives.
    const QString predicted = m_requestPath;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, predicted, slot](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (m_requestPath != predicted)
                    return; // answered already; a later request is under way
                const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                if (reply.isError()) {
                    // No portal, or one without this interface: the shortcut is simply not there.
                    m_bus.disconnect(kService, predicted, kRequestInterface, QStringLiteral("Response"), this, slot);
                    m_requestPath.clear();
                    giveUp();
                    return;
                }
                // Portals older than the path convention answer on the object they return.
                const QString handle = reply.value().path();
                if (handle != predicted) {
                    m_bus.disconnect(kService, predicted, kRequestInterface, QStringLiteral("Response"), this, slot);
                    // The response handlers unsubscribe by m_requestPath, so it has to follow the
                    // subscription to the returned object.
                    m_requestPath = handle;
                    m_bus.connect(kService, handle, kRequestInterface, QStringLiteral("Response"), this, slot);
                }
            });
}

void PortalGlobalShortcut::onSessionResponse(uint response, const QVariantMap& results)
{
    // Must run while m_requestPath still names this request; clearing it or calling request()
    // first would lose the path to unsubscribe from.
    m_bus.disconnect(kService, m_requestPath, kRequestInterface, QStringLiteral("Response"), this,
                     SLOT(onSessionResponse(uint, QVariantMap)));
    m_requestPath.clear();
    // The handle is a string in this interface's answer; accept an object path as well.
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    m_session = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
    // Response code 0 means success; a missing handle leaves m_session empty and counts as a
    // failure too.
    if (response != 0 || m_session.isEmpty()) {
        giveUp();
        return;
    }
    // Subscribed before binding, so no activation is missed once the binding is confirmed;
    // onActivated drops earlier ones.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                  SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));

    PortalShortcut shortcut{shortcutId(), {}};
    shortcut.properties.insert(QStringLiteral("description"), QStringLiteral("Show Tamrel"));
    shortcut.properties.insert(QStringLiteral("preferred_trigger"), QStringLiteral("CTRL+SHIFT+space"));
    const QList<PortalShortcut> shortcuts{shortcut};
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString()}, {},
            SLOT(onBindResponse(uint, QVariantMap)));
}

void PortalGlobalShortcut::onBindResponse(uint response, const QVariantMap& results)
{
    m_bus.disconnect(kService, m_requestPath, kRequestInterface, QStringLiteral("Response"), this,
                     SLOT(onBindResponse(uint, QVariantMap)));
    m_requestPath.clear();
    bool bound = false;
    if (response == 0) {
        QList<PortalShortcut> shortcuts;
        // The nested list arrives still marshalled. If the entry is missing, the default argument
        // is not an array and the list stays empty, which counts as not bound.
        const auto list = results.value(QStringLiteral("shortcuts")).value<QDBusArgument>();
        if (list.currentType() == QDBusArgument::ArrayType)
            list >> shortcuts;
        for (const PortalShortcut& shortcut : std::as_const(shortcuts))
            bound = bound || shortcut.id == shortcutId();
    }
    if (!bound) {
        giveUp();
        return;
    }
    m_registered = true;
    Q_EMIT settled(true);
}

void PortalGlobalShortcut::onActivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                                       const QVariantMap&)
{
    // The signal comes from the portal's shared object rather than the session's own, hence the
    // check of both session and id.
    if (!m_registered || session.path() != m_session || id != shortcutId())
        return;
    m_showMainWindow();
    m_events.emitShortcut();
}

void PortalGlobalShortcut::giveUp()
{
    // m_session is kept, so the destructor can still close a session whose binding failed.
    if (!m_session.isEmpty()) {
        m_bus.disconnect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                         SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    }
    m_registered = false;
    Q_EMIT settled(false);
}

} // namespace tamrel::host

#include "moc_PortalGlobalShortcut.cpp"
