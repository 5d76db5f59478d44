// The HTTP bridge against a real HTTPS server on the loopback interface.

#include "host/HttpBridge.h"
#include "tests/host/LoopbackHttpsServer.h"

#include <QTest>

#include <optional>

using tamrel::host::HttpBridge;
using tamrel::test::LoopbackHttpsServer;

namespace {

std::optional<HttpBridge::Response> perform(HttpBridge& bridge, HttpBridge::Request request)
{
    std::optional<HttpBridge::Response> response;
    bridge.send(std::move(request), [&response](HttpBridge::Response answer) { response = std::move(answer); });
    // Never before send() has returned.
    if (response)
        return HttpBridge::Response{true, -1, {}, QStringLiteral("answered synchronously")};
    if (!QTest::qWaitFor([&response] { return response.has_value(); }, 20000))
        return std::nullopt;
    return response;
}

HttpBridge::Request get(const QString& url)
{
    return {QStringLiteral("GET"), url, {}, std::nullopt};
}

} // namespace

class TestHttpBridge : public QObject
{
    Q_OBJECT

    LoopbackHttpsServer m_server;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.error)); }

    void init()
    {
        m_server.requests.clear();
        m_server.connections = 0;
        m_server.handler = [](const LoopbackHttpsServer::Received&) {
            return LoopbackHttpsServer::Reply{};
        };
    }

    void requestUnderTheOriginArrivesWhole()
    {
        m_server.handler = [](const LoopbackHttpsServer::Received&) {
            return LoopbackHttpsServer::Reply{201, {{"Content-Type", "application/json"}}, "{\"ok\":true}"};
        };
        HttpBridge bridge(m_server.origin(), m_server.caPem());
        const auto response =
            perform(bridge, {QStringLiteral("POST"),
                             m_server.origin() + QStringLiteral("/api/desktop/login?x=1"),
                             {{"authorization", "Bearer tmd_abc"}, {"content-type", "application/json"}},
                             QByteArray("{\"email\":\"a@b.c\"}")});
        QVERIFY(response);
        QVERIFY2(!response->transportFailed, qPrintable(response->error));
        QCOMPARE(response->status, 201);
        QCOMPARE(response->body, QByteArray("{\"ok\":true}"));

        QCOMPARE(m_server.requests.size(), 1);
        const auto& received = m_server.requests.first();
        QCOMPARE(received.method, QByteArray("POST"));
        QCOMPARE(received.path, QByteArray("/api/desktop/login?x=1"));
        QCOMPARE(received.header("authorization"), QByteArray("Bearer tmd_abc"));
        QCOMPARE(received.body, QByteArray("{\"email\":\"a@b.c\"}"));
    }

    void errorStatusIsAnAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("404") << 404;
        QTest::newRow("429") << 429;
        QTest::newRow("500") << 500;
    }

    void errorStatusIsAnAnswer()
    {
        QFETCH(int, status);
        m_server.handler = [status](const LoopbackHttpsServer::Received&) {
            return LoopbackHttpsServer::Reply{status, {}, "{\"ok\":false}"};
        };
        HttpBridge bridge(m_server.origin(), m_server.caPem());
        const auto response =
            perform(bridge, {QStringLiteral("DELETE"), m_server.origin() + QStringLiteral("/api/x"), {}, std::nullopt});
        QVERIFY(response);
        QVERIFY2(!response->transportFailed, qPrintable(response->error));
        QCOMPARE(response->status, status);
        QCOMPARE(response->body, QByteArray("{\"ok\":false}"));
    }

    void untrustedCertificateFails()
    {
        // Without the test authority only the system roots count, and none of them signed this server.
        HttpBridge bridge(m_server.origin(), QByteArray());
        const auto response = perform(bridge, get(m_server.origin() + QStringLiteral("/api/x")));
        QVERIFY(response);
        QVERIFY(response->transportFailed);
        QCOMPARE(response->status, 0);
        QVERIFY(m_server.requests.isEmpty());
    }

    void refusedBeforeAnyConnection_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("url");
        const QString port = QString::number(m_server.port());
        const QString other = QString::number(m_server.port() == 65535 ? 1 : m_server.port() + 1);
        QTest::newRow("plain http") << "GET" << QStringLiteral("http://127.0.0.1:%1/api/x").arg(port);
        QTest::newRow("other port") << "GET" << QStringLiteral("https://127.0.0.1:%1/api/x").arg(other);
        QTest::newRow("other host name") << "GET" << QStringLiteral("https://localhost:%1/api/x").arg(port);
        QTest::newRow("no path") << "GET" << QStringLiteral("https://127.0.0.1:%1").arg(port);
        QTest::newRow("user part") << "GET" << QStringLiteral("https://127.0.0.1:%1@localhost:%1/x").arg(port);
        QTest::newRow("longer port") << "GET" << QStringLiteral("https://127.0.0.1:") + port + QStringLiteral("0/x");
        QTest::newRow("longer host") << "GET" << QStringLiteral("https://127.0.0.1.example:%1/x").arg(port);
        QTest::newRow("unknown method") << "PATCH" << QStringLiteral("https://127.0.0.1:%1/api/x").arg(port);
    }

    void refusedBeforeAnyConnection()
    {
        QFETCH(QString, method);
        QFETCH(QString, url);
        HttpBridge bridge(m_server.origin(), m_server.caPem());
        const auto response = perform(bridge, {method, url, {}, std::nullopt});
        QVERIFY(response);
        QVERIFY(response->transportFailed);
        QCOMPARE(response->status, 0);
        QCOMPARE(m_server.connections, 0);
    }

    void nonHttpsOriginRefusesEverything()
    {
        HttpBridge bridge(QStringLiteral("http://127.0.0.1:%1").arg(m_server.port()), m_server.caPem());
        QVERIFY(!bridge.isAllowed(QStringLiteral("http://127.0.0.1:%1/api/x").arg(m_server.port())));
        const auto response = perform(bridge, get(m_server.origin() + QStringLiteral("/api/x")));
        QVERIFY(response && response->transportFailed);
        QCOMPARE(m_server.connections, 0);
    }

    void redirectIsNotFollowed_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("302") << 302;
        QTest::newRow("307") << 307;
        QTest::newRow("308") << 308;
    }

    void redirectIsNotFollowed()
    {
        QFETCH(int, status);
        const QByteArray target = m_server.origin().toUtf8() + "/api/elsewhere";
        m_server.handler = [status, target](const LoopbackHttpsServer::Received&) {
            return LoopbackHttpsServer::Reply{status, {{"Location", target}}, {}};
        };
        HttpBridge bridge(m_server.origin(), m_server.caPem());
        const auto response = perform(bridge, get(m_server.origin() + QStringLiteral("/api/x")));
        QVERIFY(response);
        QVERIFY(response->transportFailed);
        QCOMPARE(m_server.requests.size(), 1);
    }

    void cookiesAreNeverSentBack()
    {
        m_server.handler = [](const LoopbackHttpsServer::Received&) {
            return LoopbackHttpsServer::Reply{200, {{"Set-Cookie", "sid=abc; Path=/; Secure"}}, "{}"};
        };
        HttpBridge bridge(m_server.origin(), m_server.caPem());
        QVERIFY(!perform(bridge, get(m_server.origin() + QStringLiteral("/api/a")))->transportFailed);
        QVERIFY(!perform(bridge, get(m_server.origin() + QStringLiteral("/api/b")))->transportFailed);
        QCOMPARE(m_server.requests.size(), 2);
        QVERIFY(!m_server.requests.at(1).hasHeader("cookie"));
    }
};

QTEST_GUILESS_MAIN(TestHttpBridge)
#include "TestHttpBridge.moc"
