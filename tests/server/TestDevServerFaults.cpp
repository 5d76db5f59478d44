/*
 * Exercises a running development server's fault injection, test-only routes and update manifest
 * through a fixture. Each test function builds fixtures of its own, so accounts, armed faults and
 * settings do not carry over. One data-driven test arms a fault, sends requests through the client
 * API and compares the decoded results; the others also send raw requests to see plain HTTP
 * statuses. Order matters where a fault has a count: requests to the faulted path use it up, while
 * requests to another path leave it alone.
 */
#include "server/DevServer.h"
#include "tests/support/DevServerFixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace tamrel;
using test::await;
using test::DevServerFixture;

class TestDevServerFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each armed fault reaches the real client as the failure the engine must handle, for as many requests
    // as armed, and the path answers normally afterwards.
    void faultsReachTheClient_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // Builds what the rows have in common: a fault on the item list, armed for two requests.
        // Rows that need a status, code or delay insert it into their own copy.
        const auto fault = [](const char* kind) {
            return QJsonObject{{QStringLiteral("kind"), QLatin1String(kind)},
                               {QStringLiteral("path"), QStringLiteral("/api/vault/items")},
                               {QStringLiteral("count"), 2}};
        };
        QTest::newRow("HTML error page") << fault("html") << false << 500 << QStringLiteral("error");
        // Status 0 is expected here and for the dropped connection, since neither failure is
        // reported as an HTTP error; the code alone tells the two apart.
        QTest::newRow("malformed success") << fault("malformed") << false << 0 << QStringLiteral("bad_response");
        QTest::newRow("dropped connection") << fault("drop") << false << 0 << QStringLiteral("network");
        QJsonObject limited = fault("error");
        limited.insert(QStringLiteral("status"), 429);
        limited.insert(QStringLiteral("code"), QStringLiteral("rate_limited"));
        QTest::newRow("429") << limited << false << 429 << QStringLiteral("rate_limited");
        QJsonObject revoked = fault("error");
        revoked.insert(QStringLiteral("status"), 401);
        revoked.insert(QStringLiteral("code"), QStringLiteral("unauthorized"));
        QTest::newRow("401") << revoked << false << 401 << QStringLiteral("unauthorized");
        // A late answer is still a success, so this row expects ok with status 0 and no code.
        QJsonObject slow = fault("delay");
        slow.insert(QStringLiteral("delayMs"), 200);
        QTest::newRow("latency") << slow << true << 0 << QString();
    }
    void faultsReachTheClient()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(bool, ok);
        QFETCH(int, status);
        QFETCH(QString, code);
        DevServerFixture fixture;
        fixture.addAccount(QStringLiteral("amal@example.com"));
        const QString token = fixture.login(QStringLiteral("amal@example.com"), DevServerFixture::password()).token();
        fixture.armFault(fault);

        // Other paths are untouched.
        QVERIFY(await(fixture.api().folders(token)).ok);
        // Runs as often as the fault's count of 2. With one round, the success check after the
        // loop would still meet the fault; with three, the last would already get a normal answer
        // and the failing rows would not match.
        for (int i = 0; i < 2; ++i) {
            const engine::ApiResult result = await(fixture.api().items(token));
            QCOMPARE(result.ok, ok);
            QCOMPARE(result.status, status);
            QCOMPARE(result.code, code);
        }
        QVERIFY(await(fixture.api().items(token)).ok);
    }

    void faultsCanBeDisarmed()
    {
        DevServerFixture fixture;
        fixture.addAccount(QStringLiteral("amal@example.com"));
        const QString token = fixture.login(QStringLiteral("amal@example.com"), DevServerFixture::password()).token();
        // The count of 100 is far above the requests made here, so the success at the end comes
        // from the DELETE and not from the fault running out. The lower-case method still has to
        // match the client's request, or the 500 would not appear.
        fixture.armFault({{QStringLiteral("kind"), QStringLiteral("html")},
                          {QStringLiteral("path"), QStringLiteral("/api/vault/items")},
                          {QStringLiteral("method"), QStringLiteral("get")},
                          {QStringLiteral("count"), 100}});
        QCOMPARE(await(fixture.api().items(token)).status, 500);
        QCOMPARE(fixture.raw(QStringLiteral("DELETE"), QStringLiteral("/__test/faults")).status, 200);
        QVERIFY(await(fixture.api().items(token)).ok);
    }

    void hooksExistOnlyWhenAskedFor()
    {
        DevServerFixture fixture([](server::ServerConfig& config) { config.testHooks = false; });
        QCOMPARE(fixture
                     .raw(QStringLiteral("POST"), QStringLiteral("/__test/clock"),
                          QJsonDocument(QJsonObject{{QStringLiteral("advanceMs"), 1}}).toJson())
                     .status,
                 404);

        QTemporaryDir dir;
        server::ServerConfig exposed;
        // Hooks on an address that other machines can reach must be refused. The constructor
        // itself throws, so no server object comes into being.
        exposed.listenAddress = QHostAddress(QHostAddress::AnyIPv4);
        exposed.dataDir = dir.path();
        exposed.testHooks = true;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, server::DevServer server(exposed));
    }

    void updateManifest()
    {
        // Declared before the fixture that points at it: locals are destroyed in reverse order, so
        // the directory outlives the server.
        QTemporaryDir releases;
        {
            // The inner scope closes the file, which writes out the buffered JSON before the
            // server is asked for it.
            QFile manifest(releases.filePath(QStringLiteral("latest.json")));
            QVERIFY(manifest.open(QIODevice::WriteOnly));
            manifest.write(
                QJsonDocument(QJsonObject{{QStringLiteral("version"), QStringLiteral("0.10.6")},
                                          {QStringLiteral("url"), QStringLiteral("https://example.invalid/t")},
                                          {QStringLiteral("signature"), QStringLiteral("c2ln")}})
                    .toJson());
        }
        DevServerFixture withRelease(
            [&releases](server::ServerConfig& config) { config.releaseDir = releases.path(); });
        const engine::FetchResponse offered =
            withRelease.raw(QStringLiteral("GET"), QStringLiteral("/desktop/latest.json"));
        QCOMPARE(offered.status, 200);
        QCOMPARE(QJsonDocument::fromJson(offered.body).object().value(QStringLiteral("version")).toString(),
                 QStringLiteral("0.10.6"));
        // %2F is an encoded slash, so the decoded name would be ../latest.json, which leads out of
        // the release directory.
        QCOMPARE(withRelease.raw(QStringLiteral("GET"), QStringLiteral("/desktop/..%2Flatest.json")).status, 404);

        // This fixture sets no release directory. The answer is then 204, which tells "nothing to
        // offer" apart from the 404 for a bad name.
        DevServerFixture without;
        QCOMPARE(without.raw(QStringLiteral("GET"), QStringLiteral("/desktop/latest.json")).status, 204);
    }
};

QTEST_GUILESS_MAIN(TestDevServerFaults)
#include "TestDevServerFaults.moc"
