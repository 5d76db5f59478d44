// The page's bridge to the host: commands by name, the lock event, and the HTTP bridge as fetch function.

#include "bridge/HostBridge.h"
#include "host/ClipboardService.h"
#include "host/HelloCommands.h"
#include "host/HostCommands.h"
#include "host/HostEvents.h"
#include "host/HttpBridge.h"
#include "tests/host/LoopbackHttpsServer.h"
#include "tests/ui/CaughtError.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;
using tamrel::bridge::HostBridge;
using tamrel::host::CommandResult;
using tamrel::host::HostCommands;
using tamrel::test::errorOf;

class TestHostBridge : public QObject
{
    Q_OBJECT

    tamrel::test::LoopbackHttpsServer m_server;
    HostCommands m_commands;
    tamrel::host::HostEvents m_events;
    std::unique_ptr<tamrel::host::HttpBridge> m_http;
    // Built from m_commands, m_events and *m_http, and declared after them so that it is destroyed
    // before them.
    std::unique_ptr<HostBridge> m_bridge;
    tamrel::host::ClipboardService m_clipboard{1h};

    // Stand-ins for the updater's commands, answering what each test sets.
    CommandResult m_updateAnswer;

private Q_SLOTS:
    void initTestCase()
    {
        // The server has to be running before its origin and certificate are handed to the HTTP
        // bridge. A failure here makes Qt Test skip all the tests.
        QVERIFY2(m_server.start(), qPrintable(m_server.error));
        m_http = std::make_unique<tamrel::host::HttpBridge>(m_server.origin(), m_server.caPem());
        m_bridge = std::make_unique<HostBridge>(m_commands, m_events, *m_http);
        m_clipboard.registerCommands(m_commands);
        tamrel::host::HelloCommands::registerCommands(m_commands);
        // Both names get the same handler, which reads m_updateAnswer when it is called and not
        // when it is registered, so each test can change the answer.
        for (const QString& name : {QStringLiteral("update_check"), QStringLiteral("update_install")})
            m_commands.addSync(name, {}, [this](const QJsonObject&) { return m_updateAnswer; });
    }

    void callAnswersOrFails()
    {
        // Served on the thread pool: the answer arrives through the event loop.
        const QJsonObject challenge{{QStringLiteral("challenge"), QJsonArray{1, 2, 3}}};
        CommandResult answer = QCoro::waitFor(m_bridge->call(QStringLiteral("hello_sign"), challenge));
        QVERIFY(answer.ok);
        // A well-formed challenge can succeed and still carry a null value, so ok and value have
        // to be looked at separately.
        QVERIFY(answer.value.isNull());

        // An empty challenge is refused with this exact text.
        answer =
            QCoro::waitFor(m_bridge->call(QStringLiteral("hello_sign"), {{QStringLiteral("challenge"), QJsonArray()}}));
        QVERIFY(!answer.ok);
        QCOMPARE(answer.error, QStringLiteral("bad challenge"));

        // An unknown name comes back as an answer with ok false. It does not throw, since waitFor
        // would rethrow the exception here and fail the test.
        answer = QCoro::waitFor(m_bridge->call(QStringLiteral("no_such_command")));
        QVERIFY(!answer.ok);
        QVERIFY(!answer.error.isEmpty());
    }

    void copyText()
    {
        // errorOf() yields no text when the task completes without an error. The umlaut shows that
        // characters outside ASCII survive the trip.
        QCOMPARE(errorOf(m_bridge->copyText(QStringLiteral("pässword"))), std::nullopt);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("pässword"));
        // The refused text must leave the clipboard as it was, so the earlier password is still
        // expected afterwards.
        QCOMPARE(errorOf(m_bridge->copyText(QString(20001, u'x'))), QStringLiteral("too long"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("pässword"));
    }

    void everyLockReasonCallsTheHandlerUntilUnsubscribed()
    {
        int calls = 0;
        // The handler refers to a local variable while m_events lives on, so it must be
        // unsubscribed before the test returns.
        const std::function<void()> unsubscribe = m_bridge->onLock([&calls] { ++calls; });
        for (const QString& reason : {QStringLiteral("sleep"), QStringLiteral("os-lock"), QStringLiteral("tray"),
                                      QStringLiteral("quit"), QStringLiteral("update")})
            m_events.emitLock(reason);
        // Five reasons, five calls. They are counted without running the event loop, so the
        // handler has to run inside emitLock().
        QCOMPARE(calls, 5);
        unsubscribe();
        m_events.emitLock(QStringLiteral("sleep"));
        QCOMPARE(calls, 5);
    }

    void trayLabels()
    {
        // No tray command here: the failure is swallowed.
        QCoro::waitFor(m_bridge->setTrayLabels(QStringLiteral("Open"), QStringLiteral("Lock"), QStringLiteral("Quit")));

        // A separate command table keeps tray_labels out of the shared one, where the call above
        // depends on its absence.
        HostCommands commands;
        QJsonObject received;
        commands.addSync(QStringLiteral("tray_labels"),
                         {{QStringLiteral("open")}, {QStringLiteral("lock")}, {QStringLiteral("quit")}},
                         [&received](const QJsonObject& arguments) {
                             received = arguments;
                             return CommandResult::success();
                         });
        HostBridge bridge(commands, m_events, *m_http);
        QCoro::waitFor(bridge.setTrayLabels(QStringLiteral("فتح"), QStringLiteral("قفل"), QStringLiteral("خروج")));
        // Comparing the whole object also catches a missing or additional argument. The outer
        // parentheses keep the commas inside the braces from splitting the macro's arguments.
        QCOMPARE(received, (QJsonObject{{QStringLiteral("open"), QStringLiteral("فتح")},
                                        {QStringLiteral("lock"), QStringLiteral("قفل")},
                                        {QStringLiteral("quit"), QStringLiteral("خروج")}}));
    }

    void checkUpdate_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<QString>("version"); // empty: no update
        QTest::addColumn<QString>("notes");   // "<none>": notes absent or null
        // A null answer is a successful check that found nothing, unlike the failures in
        // updateFailuresReachTheCaller().
        QTest::newRow("no update") << QJsonValue() << QString() << QString();
        QTest::newRow("without notes") << QJsonValue(QJsonObject{{QStringLiteral("version"), QStringLiteral("1.0.0")}})
                                       << "1.0.0"
                                       << "<none>";
        // An explicit null must read the same as a missing key.
        QTest::newRow("null notes") << QJsonValue(QJsonObject{{QStringLiteral("version"), QStringLiteral("1.0.0")},
                                                              {QStringLiteral("notes"), QJsonValue()}})
                                    << "1.0.0"
                                    << "<none>";
        QTest::newRow("with notes") << QJsonValue(QJsonObject{{QStringLiteral("version"), QStringLiteral("2.1.0")},
                                                              {QStringLiteral("notes"), QStringLiteral("Fixes")}})
                                    << "2.1.0"
                                    << "Fixes";
    }

    void checkUpdate()
    {
        QFETCH(QJsonValue, answer);
        QFETCH(QString, version);
        QFETCH(QString, notes);
        m_updateAnswer = CommandResult::success(answer);
        const std::optional<HostBridge::Update> update = QCoro::waitFor(m_bridge->checkUpdate());
        // With no update the test ends here, so the notes column of that row is not looked at.
        QCOMPARE(update.has_value(), !version.isEmpty());
        if (update) {
            QCOMPARE(update->version, version);
            // The marker stands for an empty optional, which keeps absent notes apart from notes
            // that are an empty string.
            QCOMPARE(update->notes.value_or(QStringLiteral("<none>")), notes);
        }
    }

    void updateFailuresReachTheCaller()
    {
        const QString failure = QStringLiteral("Download request failed with status: 404");
        m_updateAnswer = CommandResult::failure(failure);
        // One stored answer serves both commands, and its text must reach the caller unchanged
        // from each.
        QCOMPARE(errorOf(m_bridge->checkUpdate()), failure);
        QCOMPARE(errorOf(m_bridge->installUpdate()), failure);
        // An answer that is no update record is a failure too, not "no update".
        m_updateAnswer = CommandResult::success(QStringLiteral("1.0.0"));
        // Only the presence of an error is checked, not its wording. The command itself succeeded,
        // but a bare string has no version to read.
        QVERIFY(errorOf(m_bridge->checkUpdate()));
    }

    void hostFetchGoesThroughTheBridge()
    {
        // Echoes the body and answers 200 for one path only, so a 200 with an equal body proves
        // that both path and body arrived intact.
        m_server.handler = [](const tamrel::test::LoopbackHttpsServer::Received& request) {
            return tamrel::test::LoopbackHttpsServer::Reply{
                request.path == "/api/desktop/prelogin" ? 200 : 404, {}, request.body};
        };
        const tamrel::engine::FetchFunction fetch = m_bridge->hostFetch();
        const tamrel::engine::FetchResponse answered =
            QCoro::waitFor(fetch({QStringLiteral("POST"),
                                  m_server.origin() + QStringLiteral("/api/desktop/prelogin"),
                                  {{"content-type", "application/json"}},
                                  QByteArray("{\"email\":\"a@b.c\"}")}));
        QVERIFY(!answered.transportFailed);
        QCOMPARE(answered.status, 200);
        QCOMPARE(answered.body, QByteArray("{\"email\":\"a@b.c\"}"));
        QCOMPARE(m_server.requests.last().header("content-type"), QByteArray("application/json"));

        // Taken before the request to a foreign origin. An unchanged count afterwards shows that
        // the refusal caused no connection to this server.
        const int connections = m_server.connections;
        const tamrel::engine::FetchResponse refused =
            QCoro::waitFor(fetch({QStringLiteral("GET"), QStringLiteral("https://example.com/api"), {}, std::nullopt}));
        // A refusal is reported as a failed transport with status 0, not as an HTTP error status.
        QVERIFY(refused.transportFailed);
        QCOMPARE(refused.status, 0);
        QCOMPARE(m_server.connections, connections);

        // Once the bridge is gone every request fails at once.
        m_http.reset();
        // The function was obtained while the HTTP bridge existed and is called after its
        // destruction, so it must not rely on the bridge still being there.
        const tamrel::engine::FetchResponse gone = QCoro::waitFor(fetch(
            {QStringLiteral("GET"), m_server.origin() + QStringLiteral("/api/desktop/prelogin"), {}, std::nullopt}));
        QVERIFY(gone.transportFailed);
    }
};

// Supplies the application object that the clipboard and the event loop need.
QTEST_MAIN(TestHostBridge)
#include "TestHostBridge.moc"
