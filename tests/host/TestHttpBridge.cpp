// The HTTP bridge against a real HTTPS server on the loopback interface.

#include "host/HttpBridge.h"
#include "tests/host/LoopbackHttpsServer.h"

#include <QTcpServer>
#include <QTest>

#include <optional>

using tamrel::host::HttpBridge;
using tamrel::host::TransportFailure;
using tamrel::test::LoopbackHttpsServer;

namespace {

// Sends one request and turns the bridge's callback into a return value. An empty optional means
// that no answer came within 20 seconds, so callers check the optional before they read from it.
// An answer that arrives while send() is still running is replaced by a failed one with status -1,
// which a test expecting status 0 rejects.
std::optional<HttpBridge::Response> perform(HttpBridge& bridge, HttpBridge::Request request)
{
    // Doubles as the "answered" flag: it stays empty until the callback runs, so has_value() is
    // the condition to wait for.
    std::optional<HttpBridge::Response> response;
    bridge.send(std::move(request), [&response](HttpBridge::Response answer) { response = std::move(answer); });
    // Never before send() has returned.
    if (response)
        return HttpBridge::Response{true, -1, {}, QStringLiteral("answered synchronously")};
    // qWaitFor runs the event loop between checks, which lets the asynchronous request make
    // progress. The 20 seconds are far above the 300 ms stall timeouts set below, so a stall is
    // reported by the bridge and not by this wait.
    if (!QTest::qWaitFor([&response] { return response.has_value(); }, 20000))
        return std::nullopt;
    return response;
}

// A read without extra headers; std::nullopt means that there is no body at all, which is not the
// same as an empty one.
HttpBridge::Request get(const QString& url)
{
    return {QStringLiteral("GET"), url, {}, std::nullopt};
}

} // namespace

// Columns of test data travel as meta types, so each enum used in addColumn() and QFETCH() is
// declared. The macro specializes a Qt template and therefore stands outside any namespace.
Q_DECLARE_METATYPE(LoopbackHttpsServer::Certificate)
Q_DECLARE_METATYPE(TransportFailure)
Q_DECLARE_METATYPE(LoopbackHttpsServer::Action)

using namespace Qt::Literals::StringLiterals;

// One loopback server serves nearly all tests, while each test builds its own bridge, so no kept
// connection or setting passes from one test to the next. A test sets the server's handler, sends
// through perform(), then compares both ends: the response the bridge gave, and the requests and
// connections the server counted.
class TestHttpBridge : public QObject
{
    Q_OBJECT

    LoopbackHttpsServer m_server;

private Q_SLOTS:
    // When this check fails, Qt Test runs none of the test functions, so they can rely on a
    // listening server and a known port.
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.error)); }

    // Runs before every test function and again before every data row. Connections of the previous
    // row are closed before the counts are cleared, so the exact numbers compared below belong to
    // the current row alone.
    void init()
    {
        m_server.closeOpenConnections();
        // Off by default; the tests about connection reuse turn it on themselves.
        m_server.keepAlive = false;
        m_server.requests.clear();
        m_server.connections = 0;
        // Replaces the handler of the previous test, so its captured values cannot leak into this
        // one.
        m_server.handler = [](const LoopbackHttpsServer::Received&) {
            return LoopbackHttpsServer::Reply{};
        };
    }

    // Checks both directions in one exchange: method, path with query, header and body must reach
    // the server unchanged, and status and body must come back unchanged. The unusual 201 shows
    // that the exact status is passed on, not just "success".
    void requestUnderTheOriginArrivesWhole()
    {
        m_server.handler = [](const LoopbackHttpsServer::Received&) {
            return LoopbackHttpsServer::Reply{201, {{"Content-Type", "application/json"}}, "{\"ok\":true}"};
        };
        // The first argument is the only origin the bridge may talk to, the second the authority
        // that signed the server's certificate. Without that authority the handshake fails, as the
        // "untrusted" row further down shows.
        HttpBridge bridge(m_server.origin(), m_server.caPem());
        const auto response =
            perform(bridge, {QStringLiteral("POST"),
                             m_server.origin() + QStringLiteral("/api/desktop/login?x=1"),
                             {{"authorization", "Bearer tmd_abc"}, {"content-type", "application/json"}},
                             QByteArray("{\"email\":\"a@b.c\"}")});
        QVERIFY(response);
        // Checked before the status, so that a failed connection prints the bridge's error text
        // and not merely a wrong number.
        QVERIFY2(!response->transportFailed, qPrintable(response->error));
        QCOMPARE(response->status, 201);
        QCOMPARE(response->body, QByteArray("{\"ok\":true}"));

        // Must come before first(), which needs a list that is not empty; QCOMPARE leaves the
        // function on a mismatch.
        QCOMPARE(m_server.requests.size(), 1);
        const auto& received = m_server.requests.first();
        QCOMPARE(received.method, QByteArray("POST"));
        // The recorded path includes the query string, so a lost or re-encoded "?x=1" would show
        // here.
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

    // An HTTP error is still an answer: transportFailed stays false and the caller gets both
    // status and body. In the 429 row the response holds 429 and the JSON body, so a caller can
    // read the server's reason.
    void errorStatusIsAnAnswer()
    {
        QFETCH(int, status);
        // The status is captured by value because the server keeps the handler after this function
        // has returned, until init() replaces it.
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

    // Why a connection failed is kept apart, so a front end can tell a certificate problem from being offline.
    void certificateFailuresAreToldApart_data()
    {
        QTest::addColumn<LoopbackHttpsServer::Certificate>("certificate");
        QTest::addColumn<bool>("trustTheAuthority");
        QTest::addColumn<TransportFailure>("failure");
        // Without the test authority only the system roots count, and none of them signed this server.
        QTest::newRow("untrusted") << LoopbackHttpsServer::Certificate::Valid << false
                                   << TransportFailure::CertificateUntrusted;
        // Two things are wrong at once here, and the row fixes which one is reported: the unknown
        // authority wins over the wrong name.
        QTest::newRow("untrusted and for another name")
            << LoopbackHttpsServer::Certificate::OtherName << false << TransportFailure::CertificateUntrusted;
        // The same certificate with its authority trusted: only the name is left to complain
        // about, so the result changes to HostnameMismatch.
        QTest::newRow("hostname mismatch")
            << LoopbackHttpsServer::Certificate::OtherName << true << TransportFailure::HostnameMismatch;
        QTest::newRow("expired") << LoopbackHttpsServer::Certificate::Expired << true
                                 << TransportFailure::CertificateExpired;
        QTest::newRow("not yet valid") << LoopbackHttpsServer::Certificate::NotYetValid << true
                                       << TransportFailure::CertificateNotYetValid;
    }

    // The certificate is chosen when a server starts, so each row starts its own and leaves the
    // shared one alone.
    void certificateFailuresAreToldApart()
    {
        QFETCH(LoopbackHttpsServer::Certificate, certificate);
        QFETCH(bool, trustTheAuthority);
        QFETCH(TransportFailure, failure);
        LoopbackHttpsServer server;
        QVERIFY2(server.start(certificate), qPrintable(server.error));
        HttpBridge bridge(server.origin(), trustTheAuthority ? server.caPem() : QByteArray());
        // Collects every requestFailed signal. Comparing with a list of exactly one entry catches
        // a missing signal, a second one, and a reason that differs from the one in the response.
        QList<TransportFailure> signalled;
        connect(&bridge, &HttpBridge::requestFailed, this,
                [&signalled](TransportFailure reason, const QString&) { signalled.append(reason); });

        const auto response = perform(bridge, get(server.origin() + QStringLiteral("/api/x")));
        QVERIFY(response);
        QVERIFY(response->transportFailed);
        // No HTTP answer was received, so there is no status to report and it stays 0.
        QCOMPARE(response->status, 0);
        QCOMPARE(response->failure, failure);
        QVERIFY(!response->error.isEmpty());
        QCOMPARE(signalled, QList<TransportFailure>{failure});
        // The request, with whatever headers it carries, must not be sent to a server whose
        // certificate was refused.
        QVERIFY(server.requests.isEmpty());
    }

    void refusedConnectionIsReported()
    {
        // Port 0 lets the system pick a free port. Once the socket is closed nothing listens
        // there, so a connection attempt is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        // The port has to be read before close(), since serverPort() returns 0 on a server that is
        // not listening.
        const QString origin = QStringLiteral("https://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        HttpBridge bridge(origin, m_server.caPem());
        const auto response = perform(bridge, get(origin + QStringLiteral("/api/x")));
        QVERIFY(response && response->transportFailed);
        QCOMPARE(response->failure, TransportFailure::ConnectionRefused);
    }

    // A server that accepts the request and never answers fails it after the stall timeout, not never.
    void silentServerStalls()
    {
        m_server.handler = [](const LoopbackHttpsServer::Received&) {
            return LoopbackHttpsServer::Reply{200, {}, {}, LoopbackHttpsServer::Action::Silent};
        };
        HttpBridge bridge(m_server.origin(), m_server.caPem());
        // Short enough to keep the test quick, and well below the 20 seconds of perform(), which
        // would otherwise give up first and return nothing.
        bridge.setStallTimeout(std::chrono::milliseconds(300));
        const auto response = perform(bridge, get(m_server.origin() + QStringLiteral("/api/x")));
        QVERIFY(response && response->transportFailed);
        QCOMPARE(response->failure, TransportFailure::Stalled);
        // The request did arrive, so the failure comes from the missing answer; a count of 2 would
        // mean that the stall led to a second try.
        QCOMPARE(m_server.requests.size(), 1);
    }

    // A change sent in full that got no answer may have been made: it is told apart from one that never
    // left, so that nobody repeats it blindly. A read is simply stalled.
    void aChangeWithoutAnAnswerHasAnUnknownOutcome_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<LoopbackHttpsServer::Action>("action");
        QTest::addColumn<TransportFailure>("failure");
        QTest::newRow("write, no answer")
            << u"POST"_s << LoopbackHttpsServer::Action::Silent << TransportFailure::OutcomeUnknown;
        // A closed connection counts like silence for a write: in both cases the server has the
        // request and the client does not know what became of it.
        QTest::newRow("write, closed unanswered")
            << u"PUT"_s << LoopbackHttpsServer::Action::Close << TransportFailure::OutcomeUnknown;
        // Differs from the first row only in being a read without a body. Repeating a read does no
        // harm, so the plain reason is kept.
        QTest::newRow("read, no answer") << u"GET"_s << LoopbackHttpsServer::Action::Silent
                                         << TransportFailure::Stalled;
    }
    void aChangeWithoutAnAnswerHasAnUnknownOutcome()
    {
        QFETCH(QString, method);
        QFETCH(LoopbackHttpsServer::Action, action);
        QFETCH(TransportFailure, failure);
        m_server.handler = [action](const LoopbackHttpsServer::Received&) {
            return LoopbackHttpsServer::Reply{200, {}, {}, action};
        };
        HttpBridge bridge(m_server.origin(), m_server.caPem());
        bridge.setStallTimeout(std::chrono::milliseconds(300));
        // Only the read goes without a body; the POST and PUT rows send an empty JSON object.
        const std::optional<QByteArray> body = method == u"GET"_s ? std::nullopt : std::optional<QByteArray>("{}");
        const auto response = perform(bridge, {method, m_server.origin() + u"/api/x"_s, {}, body});
        QVERIFY(response && response->transportFailed);
        QCOMPARE(response->failure, failure);
        // Shows that the request reached the server, which is what makes the outcome unknown, and
        // that the bridge did not repeat it.
        QCOMPARE(m_server.requests.size(), 1);
    }

    // An answer that never ends is cut at the answer limit instead of filling the memory.
    void endlessAnswerStopsAtTheLimit_data()
    {
        // Without an announced length, only the end of the connection ends the body, and this
        // server keeps on streaming.
        QTest::addColumn<bool>("announceLength");
        QTest::newRow("until the connection ends") << false;
        QTest::newRow("announcing a small length") << true;
    }

    // The two rows end in opposite ways with the same stream: one runs into the limit and fails as
    // TooLarge, the other is a complete answer of 100 bytes.
    void endlessAnswerStopsAtTheLimit()
    {
        QFETCH(bool, announceLength);
        m_server.handler = [announceLength](const LoopbackHttpsServer::Received&) {
            QList<std::pair<QByteArray, QByteArray>> headers;
            if (announceLength)
                headers.append(std::pair<QByteArray, QByteArray>("Content-Length", "100"));
            return LoopbackHttpsServer::Reply{200, headers, {}, LoopbackHttpsServer::Action::Stream};
        };
        HttpBridge bridge(m_server.origin(), m_server.caPem());
        // 1 << 20 is 1,048,576 bytes. The 100 announced bytes stay far below that, so only the row
        // without a length can reach the limit.
        bridge.setAnswerLimit(qint64(1) << 20);
        const auto response = perform(bridge, get(m_server.origin() + QStringLiteral("/api/x")));
        QVERIFY(response);
        if (!announceLength) {
            QVERIFY(response->transportFailed);
            QCOMPARE(response->failure, TransportFailure::TooLarge);
        } else {
            // The announced length ends the answer; what follows on the connection is not read.
            QVERIFY2(!response->transportFailed, qPrintable(response->error));
            QCOMPARE(response->body.size(), 100);
        }
    }

    // Nearly every row is a URL close to the allowed origin but outside it; several even begin
    // with the origin's exact text, so comparing prefixes would not be enough.
    void refusedBeforeAnyConnection_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("url");
        // The port is already known here, because initTestCase() runs before the data functions.
        const QString port = QString::number(m_server.port());
        // The neighbouring port, for example 40001 for 40000. After 65535 there is no valid port,
        // and 65536 would test a malformed URL instead of another port, so 1 is used.
        const QString other = QString::number(m_server.port() == 65535 ? 1 : m_server.port() + 1);
        QTest::newRow("plain http") << "GET" << QStringLiteral("http://127.0.0.1:%1/api/x").arg(port);
        QTest::newRow("other port") << "GET" << QStringLiteral("https://127.0.0.1:%1/api/x").arg(other);
        // May well lead to the same machine, but the host is compared as written and not by the
        // address it resolves to.
        QTest::newRow("other host name") << "GET" << QStringLiteral("https://localhost:%1/api/x").arg(port);
        QTest::newRow("no path") << "GET" << QStringLiteral("https://127.0.0.1:%1").arg(port);
        QTest::newRow("user part") << "GET" << QStringLiteral("https://127.0.0.1:%1@localhost:%1/x").arg(port);
        // Port 40000 becomes 400000, which again starts with the origin's text. The parts are
        // joined with "+" because arg() would read "%10" as place marker 10.
        QTest::newRow("longer port") << "GET" << QStringLiteral("https://127.0.0.1:") + port + QStringLiteral("0/x");
        QTest::newRow("longer host") << "GET" << QStringLiteral("https://127.0.0.1.example:%1/x").arg(port);
        // The URL itself is allowed here; only the method is the reason to refuse.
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
        // Counts connections, not requests: a refused request must not even open a socket to the
        // server.
        QCOMPARE(m_server.connections, 0);
    }

    // With a plain http origin nothing can match: a URL under that very origin is refused for its
    // scheme, and the https URL of the running server is not under the configured origin.
    void nonHttpsOriginRefusesEverything()
    {
        HttpBridge bridge(QStringLiteral("http://127.0.0.1:%1").arg(m_server.port()), m_server.caPem());
        QVERIFY(!bridge.isAllowed(QStringLiteral("http://127.0.0.1:%1/api/x").arg(m_server.port())));
        const auto response = perform(bridge, get(m_server.origin() + QStringLiteral("/api/x")));
        QVERIFY(response && response->transportFailed);
        QCOMPARE(m_server.connections, 0);
    }

    // 307 and 308 tell a client to repeat the same method and body at the new address, while 302
    // lets it switch to GET, so both kinds are covered.
    void redirectIsNotFollowed_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("302") << 302;
        QTest::newRow("307") << 307;
        QTest::newRow("308") << 308;
    }

    // Unlike the error statuses above, a redirect is reported as a transport failure and not
    // handed over as an answer.
    void redirectIsNotFollowed()
    {
        QFETCH(int, status);
        // The target lies under the allowed origin, so the origin check alone would not stop it.
        // If it were followed, the server would count a second request.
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

    // A connection closed before any byte of the answer is a failure of that one request: HTTP stacks
    // like to send it again on a new connection, which would apply a write twice.
    void droppedConnectionSendsOnce_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("withBody");
        QTest::newRow("GET") << "GET" << false;
        QTest::newRow("POST") << "POST" << true;
        QTest::newRow("PUT") << "PUT" << true;
        QTest::newRow("DELETE") << "DELETE" << false;
    }

    // The connection is new in every row, so even the GET is not repeated. Sending again is
    // reserved for a read on a kept connection, which readOnALostKeptConnectionIsSentOnceMore
    // covers.
    void droppedConnectionSendsOnce()
    {
        QFETCH(QString, method);
        QFETCH(bool, withBody);
        m_server.handler = [](const LoopbackHttpsServer::Received&) {
            return LoopbackHttpsServer::Reply{200, {}, {}, LoopbackHttpsServer::Action::Close};
        };
        HttpBridge bridge(m_server.origin(), m_server.caPem());
        const auto response = perform(bridge, {method,
                                               m_server.origin() + QStringLiteral("/api/x"),
                                               {},
                                               withBody ? std::optional<QByteArray>("{\"a\":1}") : std::nullopt});
        QVERIFY(response);
        QVERIFY(response->transportFailed);
        QCOMPARE(m_server.requests.size(), 1);
    }

    // Reads share the connection a read left open; a write always goes on a connection of its own that it
    // asks to close, and leaves the read's connection for the next read.
    void readsShareAConnectionWritesDoNot()
    {
        // Without this the server would not keep the connection open, and there would be nothing
        // for the next read to share.
        m_server.keepAlive = true;
        // Echoes the path, so each answer on the shared connection can be matched to its own
        // request.
        m_server.handler = [](const LoopbackHttpsServer::Received& received) {
            return LoopbackHttpsServer::Reply{200, {}, received.path};
        };
        HttpBridge bridge(m_server.origin(), m_server.caPem());
        const QString origin = m_server.origin();
        // Each read finishes before the next begins, so a single connection is enough for all
        // three.
        for (const QString& path : {QStringLiteral("/api/a"), QStringLiteral("/api/b"), QStringLiteral("/api/c")}) {
            const auto response = perform(bridge, get(origin + path));
            QVERIFY(response && !response->transportFailed);
            QCOMPARE(response->body, path.toLatin1());
        }
        QCOMPARE(m_server.connections, 1);
        // The read must not ask for the connection to be closed, or the next one could not use it.
        QVERIFY(!m_server.requests.constLast().hasHeader("connection"));

        const auto written = perform(bridge, {QStringLiteral("POST"), origin + QStringLiteral("/api/w"), {}, "{}"});
        QVERIFY(written && !written->transportFailed);
        QCOMPARE(m_server.connections, 2);
        // The write went out on the second connection and announced that it would be the last
        // request there.
        QCOMPARE(m_server.requests.constLast().header("connection"), QByteArray("close"));

        // The count stays at 2, so this read found the first connection still open. The requests
        // add up to three reads, one write and this read: 5.
        QVERIFY(!perform(bridge, get(origin + QStringLiteral("/api/d")))->transportFailed);
        QCOMPARE(m_server.connections, 2);
        QCOMPARE(m_server.requests.size(), 5);
    }

    // What the answer or the server says about the connection decides whether the next read may use it.
    void connectionIsKeptOnlyWhileFit_data()
    {
        QTest::addColumn<bool>("answerAsksToClose");
        QTest::addColumn<int>("idleMs");        // idle connection timeout of the bridge
        QTest::addColumn<bool>("serverCloses"); // the server closes its connections between the reads
        QTest::addColumn<int>("connections");
        // The last column is the number of connections after two reads: 1 means the second read
        // used the kept connection, 2 that it needed a new one.
        QTest::newRow("kept") << false << 4000 << false << 1;
        QTest::newRow("answer asks to close") << true << 4000 << false << 2;
        // 50 ms is less than the 300 ms pause between the reads, so the connection expires; the
        // 4000 ms of the other rows does not run out.
        QTest::newRow("idle too long") << false << 50 << false << 2;
        QTest::newRow("closed by the server while idle") << false << 4000 << true << 2;
    }

    void connectionIsKeptOnlyWhileFit()
    {
        QFETCH(bool, answerAsksToClose);
        QFETCH(int, idleMs);
        QFETCH(bool, serverCloses);
        QFETCH(int, connections);
        const QList<std::pair<QByteArray, QByteArray>> headers =
            answerAsksToClose ? QList<std::pair<QByteArray, QByteArray>>{{"Connection", "close"}}
                              : QList<std::pair<QByteArray, QByteArray>>{};
        m_server.keepAlive = true;
        m_server.handler = [headers](const LoopbackHttpsServer::Received&) {
            return LoopbackHttpsServer::Reply{200, headers, "{}"};
        };
        HttpBridge bridge(m_server.origin(), m_server.caPem());
        bridge.setIdleConnectionTimeout(std::chrono::milliseconds(idleMs));
        QVERIFY(!perform(bridge, get(m_server.origin() + QStringLiteral("/api/a")))->transportFailed);
        if (serverCloses)
            m_server.closeOpenConnections();
        // Serves two rows: it outlasts the 50 ms idle timeout, and it runs the event loop so that
        // the bridge can notice the server's close before the next read.
        QTest::qWait(300);
        QVERIFY(!perform(bridge, get(m_server.origin() + QStringLiteral("/api/b")))->transportFailed);
        QCOMPARE(m_server.connections, connections);
        // Found unfit before it was used: nothing was sent on it in vain.
        QCOMPARE(m_server.requests.size(), 2);
    }

    // A kept connection the server ends as a read arrives on it: the read goes once more on a new connection,
    // and only once.
    void readOnALostKeptConnectionIsSentOnceMore_data()
    {
        QTest::addColumn<bool>("secondTryAnswered");
        QTest::newRow("answered on the new connection") << true;
        QTest::newRow("lost again") << false;
    }

    void readOnALostKeptConnectionIsSentOnceMore()
    {
        QFETCH(bool, secondTryAnswered);
        m_server.keepAlive = true;
        m_server.handler = [this, secondTryAnswered](const LoopbackHttpsServer::Received&) {
            const qsizetype count = m_server.requests.size();
            // The current request is already in the count. Request 1 is answered and leaves its
            // connection open, request 2 is closed on that connection, and request 3, the second
            // try, is answered or closed depending on the row.
            const bool close = count == 2 || (count == 3 && !secondTryAnswered);
            return LoopbackHttpsServer::Reply{200,
                                              {},
                                              "n" + QByteArray::number(count),
                                              close ? LoopbackHttpsServer::Action::Close
                                                    : LoopbackHttpsServer::Action::Answer};
        };
        HttpBridge bridge(m_server.origin(), m_server.caPem());
        QList<TransportFailure> signalled;
        connect(&bridge, &HttpBridge::requestFailed, this,
                [&signalled](TransportFailure reason, const QString&) { signalled.append(reason); });
        QVERIFY(!perform(bridge, get(m_server.origin() + QStringLiteral("/api/a")))->transportFailed);

        const auto response = perform(bridge, get(m_server.origin() + QStringLiteral("/api/b")));
        QVERIFY(response);
        // One read that was answered plus one that was sent twice. A fourth request would mean a
        // further try.
        QCOMPARE(m_server.requests.size(), 3);
        QCOMPARE(m_server.connections, 2);
        QCOMPARE(response->transportFailed, !secondTryAnswered);
        if (secondTryAnswered) {
            // "n3" proves that the body comes from the second try.
            QCOMPARE(response->body, QByteArray("n3"));
            // A loss that the second try made good is not signalled as a failure.
            QVERIFY(signalled.isEmpty());
        } else {
            // Two losses still give a single signal, and the reason is Dropped because a read has
            // no unknown outcome.
            QCOMPARE(signalled, QList<TransportFailure>{TransportFailure::Dropped});
        }
    }

    void cookiesAreNeverSentBack()
    {
        m_server.handler = [](const LoopbackHttpsServer::Received&) {
            // Path and Secure both fit the second request, so a client with a cookie store would
            // send this cookie back.
            return LoopbackHttpsServer::Reply{200, {{"Set-Cookie", "sid=abc; Path=/; Secure"}}, "{}"};
        };
        HttpBridge bridge(m_server.origin(), m_server.caPem());
        QVERIFY(!perform(bridge, get(m_server.origin() + QStringLiteral("/api/a")))->transportFailed);
        QVERIFY(!perform(bridge, get(m_server.origin() + QStringLiteral("/api/b")))->transportFailed);
        QCOMPARE(m_server.requests.size(), 2);
        QVERIFY(!m_server.requests.at(1).hasHeader("cookie"));
    }
};

// Runs the tests under a QCoreApplication, which gives the event loop the network code needs
// without a display.
QTEST_GUILESS_MAIN(TestHttpBridge)
#include "TestHttpBridge.moc"
