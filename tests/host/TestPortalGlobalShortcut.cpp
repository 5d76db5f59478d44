// The Wayland shortcut through the desktop portal, against a stand-in portal that owns the portal's name on
// the test session's private bus: binding, activation, the silent absences and the session's release.

#include "host/HostEvents.h"
#include "host/PortalGlobalShortcut.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using tamrel::host::HostEvents;
using tamrel::host::PortalGlobalShortcut;
using tamrel::host::PortalShortcut;

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Exported at the session path by CreateSession; a Close call arriving over the bus is counted so
// the test can see the release.
class SessionStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

public:
    int closed = 0;

public Q_SLOTS:
    void Close() { ++closed; }
};

// Answers like the portal: a request object path at once, the result later as its Response signal.
class PortalStandIn : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")

public:
    explicit PortalStandIn(QDBusConnection bus) : m_bus(std::move(bus)) {}

    // Response codes sent back for the two calls: 0 means success, anything else a refusal. Tests
    // set them before the shortcut is constructed.
    uint sessionResponse = 0;
    uint bindResponse = 0;
    // When false, binding still reports its response code but with an empty list of shortcuts.
    bool confirmOurShortcut = true;
    QList<PortalShortcut> requested;
    // Path built by the latest CreateSession, kept even when the session is refused. Tests use it
    // for activation and cleanup() for unregistering.
    QString session;
    SessionStandIn sessionObject;

    // Sends the signal without checking session or id, so a test can also imitate activations
    // meant for someone else.
    void activate(const QString& sessionPath, const QString& id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            kPath, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"), QStringLiteral("Activated"));
        // The argument types form the signal's signature: object path, string, 64-bit unsigned
        // timestamp and option map. A plain int or string in their place would change it.
        signal << QVariant::fromValue(QDBusObjectPath(sessionPath)) << id << qulonglong(1) << QVariantMap();
        m_bus.send(signal);
    }

public Q_SLOTS:
    // The session path is derived from the caller's bus name and its token. For caller :1.42 and
    // token t it ends in /session/1_42/t.
    QDBusObjectPath CreateSession(const QVariantMap& options)
    {
        const QString sender = senderPart();
        session = kPath + QStringLiteral("/session/") + sender + QLatin1Char('/') +
                  options.value(QStringLiteral("session_handle_token")).toString();
        m_bus.registerObject(session, &sessionObject, QDBusConnection::ExportAllSlots);
        QVariantMap results;
        // The handle is handed out on success only, as a string rather than an object path.
        if (sessionResponse == 0)
            results.insert(QStringLiteral("session_handle"), session);
        return respondLater(options, sessionResponse, results);
    }

    // Spelled out in full: the bus matches slots by the registered type name.
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& sessionPath,
                                  const QList<tamrel::host::PortalShortcut>& shortcuts, const QString& parentWindow,
                                  const QVariantMap& options)
    {
        Q_UNUSED(parentWindow)
        requested = shortcuts;
        QList<PortalShortcut> bound;
        // An unknown session gets an empty list, so the caller has to pass on the handle it
        // received.
        if (sessionPath.path() == session && confirmOurShortcut)
            bound = shortcuts;
        QVariantMap results;
        results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(bound));
        return respondLater(options, bindResponse, results);
    }

private:
    // Turns a unique name such as :1.42 into 1_42, the form used in portal paths. It reads
    // message(), which is valid only while a D-Bus call is being handled.
    QString senderPart() const
    {
        QString sender = message().service().mid(1);
        return sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    }

    QDBusObjectPath respondLater(const QVariantMap& options, uint response, const QVariantMap& results)
    {
        // Computed now and captured by value, because the caller's name is no longer available
        // when the timer fires. Token t from :1.42 gives a path ending in /request/1_42/t.
        const QString request = kPath + QStringLiteral("/request/") + senderPart() + QLatin1Char('/') +
                                options.value(QStringLiteral("handle_token")).toString();
        QTimer::singleShot(0, this, [this, request, response, results] {
            QDBusMessage signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            signal << response << results;
            m_bus.send(signal);
        });
        return QDBusObjectPath(request);
    }

    QDBusConnection m_bus;
};

} // namespace

class TestPortalGlobalShortcut : public QObject
{
    Q_OBJECT

    std::unique_ptr<PortalStandIn> m_portal;
    // A connection separate from sessionBus(), so portal and client have different bus names. Null
    // means that no portal was started.
    std::unique_ptr<QDBusConnection> m_portalBus;

    void startPortal()
    {
        m_portalBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal-stand-in")));
        QVERIFY(m_portalBus->isConnected());
        m_portal = std::make_unique<PortalStandIn>(*m_portalBus);
        // The object is registered before the service name is claimed, so whoever sees the name
        // can already call it.
        QVERIFY(m_portalBus->registerObject(kPath, m_portal.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(m_portalBus->registerService(kService));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under tests/support/test-session.sh");
        // QtDBus can marshal these types only once registered, so this has to come before any
        // BindShortcuts call.
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
    }

    void cleanup()
    {
        if (m_portalBus) {
            m_portalBus->unregisterService(kService);
            m_portalBus->unregisterObject(kPath);
            if (m_portal)
                m_portalBus->unregisterObject(m_portal->session);
            m_portal.reset();
            // Frees the connection name; otherwise the next startPortal() would be given this same
            // connection instead of a new one.
            QDBusConnection::disconnectFromBus(QStringLiteral("portal-stand-in"));
            m_portalBus.reset();
        }
    }

    void bindsAndShowsTheWindowOnActivation()
    {
        startPortal();
        HostEvents events;
        QSignalSpy shortcutEvents(&events, &HostEvents::shortcut);
        int shown = 0;
        // Held by pointer so the test can destroy it midway and watch the session close.
        auto shortcut = std::make_unique<PortalGlobalShortcut>(events, [&shown] { ++shown; });
        QSignalSpy settled(shortcut.get(), &PortalGlobalShortcut::settled);
        // The spy is attached after construction, so this relies on settled being emitted later,
        // from the event loop.
        QVERIFY(settled.wait(10000));
        QCOMPARE(settled.first().first().toBool(), true);
        QVERIFY(shortcut->isRegistered());

        QCOMPARE(m_portal->requested.size(), 1);
        QCOMPARE(m_portal->requested.first().id, PortalGlobalShortcut::shortcutId());
        QCOMPARE(m_portal->requested.first().properties.value(QStringLiteral("preferred_trigger")).toString(),
                 QStringLiteral("CTRL+SHIFT+space"));

        // Another id, another session: not ours. Then ours, once.
        m_portal->activate(m_portal->session, QStringLiteral("something-else"));
        // Right id, wrong session: the handler has to compare both.
        m_portal->activate(kPath + QStringLiteral("/session/other/tamrel_session"), PortalGlobalShortcut::shortcutId());
        m_portal->activate(m_portal->session, PortalGlobalShortcut::shortcutId());
        QTRY_COMPARE(shortcutEvents.size(), 1);
        // The first check succeeds as soon as one event arrives; the pause gives a surplus one
        // time to show up before counting again.
        QTest::qWait(200);
        QCOMPARE(shortcutEvents.size(), 1);
        QCOMPARE(shown, 1);

        // Releasing the shortcut closes the portal session.
        shortcut.reset();
        // The Close call travels over the bus, so the counter is polled rather than read at once.
        QTRY_COMPARE(m_portal->sessionObject.closed, 1);
    }

    // The rows stop the exchange at successive stages, and all must end in settled(false) with no
    // event and no window.
    void silentlyAbsent_data()
    {
        QTest::addColumn<bool>("portal");
        QTest::addColumn<uint>("sessionResponse");
        QTest::addColumn<uint>("bindResponse");
        QTest::addColumn<bool>("confirmed");
        // The other columns have no effect here, since they are applied to a portal that is not
        // started.
        QTest::newRow("no portal on the bus") << false << 0u << 0u << true;
        QTest::newRow("session refused") << true << 2u << 0u << true;
        QTest::newRow("user cancelled the binding") << true << 0u << 1u << true;
        // Both responses report success, so the shortcut's absence shows only in the returned
        // list.
        QTest::newRow("bound without our shortcut") << true << 0u << 0u << false;
    }

    void silentlyAbsent()
    {
        QFETCH(bool, portal);
        QFETCH(uint, sessionResponse);
        QFETCH(uint, bindResponse);
        QFETCH(bool, confirmed);
        if (portal) {
            startPortal();
            // Set before the shortcut exists, because its requests are answered according to these
            // values.
            m_portal->sessionResponse = sessionResponse;
            m_portal->bindResponse = bindResponse;
            m_portal->confirmOurShortcut = confirmed;
        }
        HostEvents events;
        QSignalSpy shortcutEvents(&events, &HostEvents::shortcut);
        int shown = 0;
        const PortalGlobalShortcut shortcut(events, [&shown] { ++shown; });
        QSignalSpy settled(&shortcut, &PortalGlobalShortcut::settled);
        QVERIFY(settled.wait(10000));
        QCOMPARE(settled.first().first().toBool(), false);
        QVERIFY(!shortcut.isRegistered());
        if (portal) {
            // Uses the matching session path and id, so the activation has to be ignored because
            // nothing was bound. The wait allows time for a wrong reaction to appear.
            m_portal->activate(m_portal->session, PortalGlobalShortcut::shortcutId());
            QTest::qWait(300);
        }
        QCOMPARE(shortcutEvents.size(), 0);
        QCOMPARE(shown, 0);
    }
};

QTEST_GUILESS_MAIN(TestPortalGlobalShortcut)
#include "TestPortalGlobalShortcut.moc"
