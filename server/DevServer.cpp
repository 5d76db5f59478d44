/*
 * Runs the API over TLS and translates between Qt's HTTP types and the router's own request and
 * reply types. A request passes twice: its head is screened first for size and session, and once
 * the body has arrived the full request is converted, handled by the router and written back. Both
 * passes split the path with the same helper, so they look up a route by the same segments. With
 * test hooks on, an armed fault can replace, delay or cut off the answer. The port is known only
 * after start() has succeeded.
 */
#include "server/DevServer.h"

#include "server/ApiError.h"
#include "server/ApiReply.h"
#include "server/ApiRequest.h"
#include "server/ApiRouter.h"
#include "server/BodyGuard.h"
#include "server/Clock.h"
#include "server/Database.h"
#include "server/DevCertificate.h"
#include "server/FaultInjector.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tamrel::server {
namespace {

// From here on methods are text, in the upper-case form the routes are written in. A method
// without a case of its own becomes "OTHER".
QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put:
        return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head:
        return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options:
        return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch:
        return QStringLiteral("PATCH");
    default:
        return QStringLiteral("OTHER");
    }
}

// Split before decoding, so that an escaped "/" inside an id stays inside its segment.
QStringList decodedSegments(const QString& encodedPath)
{
    QStringList segments;
    // Skipping empty parts drops the leading slash as well as doubled and trailing ones.
    // "/items/a%2Fb/" gives "items" and "a/b", two segments, where decoding first would have given
    // three.
    const QStringList encoded = encodedPath.split(u'/', Qt::SkipEmptyParts);
    for (const QString& segment : encoded)
        segments.append(QUrl::fromPercentEncoding(segment.toLatin1()));
    return segments;
}

ApiRequest toApiRequest(const QHttpServerRequest& request)
{
    ApiRequest result;
    result.method = methodName(request.method());
    const QUrl url = request.url();
    // Kept fully encoded because decodedSegments must still be able to tell "%2F" from a real
    // separator.
    result.path = url.path(QUrl::FullyEncoded);
    result.segments = decodedSegments(result.path);
    result.query = request.query();
    result.body = request.body();
    for (const auto& [name, value] : request.headers()) {
        if (name.compare("authorization", Qt::CaseInsensitive) != 0)
            continue;
        const QString text = QString::fromLatin1(value).trimmed();
        // The prefix is seven characters long, so "bearer abc" yields "abc". Another scheme, or
        // "Bearer" with nothing after it, leaves the token empty.
        if (text.startsWith(QStringLiteral("Bearer "), Qt::CaseInsensitive))
            result.bearerToken = text.mid(7).trimmed();
    }
    return result;
}

void write(QHttpServerResponder& responder, const ApiReply& reply)
{
    const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
    // A reply with neither body nor type goes out as a bare status; all others are marked no-store
    // so that clients keep no copy of vault data.
    if (reply.body.isEmpty() && reply.contentType.isEmpty()) {
        responder.write(status);
        return;
    }
    responder.write(reply.body,
                    {{QByteArrayLiteral("Content-Type"), reply.contentType},
                     {QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")}},
                    status);
}

// Covers the faults that still send a complete answer. Drop, Close and Delay are dealt with in
// handleRequest before this is reached.
ApiReply faultReply(const Fault& fault)
{
    switch (fault.kind) {
    case Fault::Kind::Html:
        return ApiReply::raw(500, QByteArrayLiteral("<html><body><h1>500 Internal Server Error</h1></body></html>"),
                             QByteArrayLiteral("text/html"));
    case Fault::Kind::Malformed:
        // Well-formed JSON in a normal success envelope, but the data lacks the members a caller
        // looks for, so it exercises the client's checks on shape and not its JSON parser.
        return ApiReply::ok(QJsonObject{{QStringLiteral("unexpected"), true}});
    default:
        return ApiReply::failure(ApiError(fault.status, fault.code));
    }
}

} // namespace

DevServer::DevServer(ServerConfig config, QObject* parent)
    : QAbstractHttpServer(parent), m_config(std::move(config)), m_clock(std::make_unique<Clock>())
{
    // Checked before the database is opened, so a refused configuration leaves no data directory
    // behind.
    if (m_config.testHooks && !m_config.listenAddress.isLoopback())
        throw std::runtime_error("--test-hooks is only allowed on a loopback address");
    if (m_config.caDir.isEmpty())
        m_config.caDir = defaultCaDirectory();
    // The router keeps references to the database and the clock, so both must exist before it is
    // built.
    m_database = std::make_unique<Database>(Database::fileInDataDirectory(m_config.dataDir));
    m_router = std::make_unique<ApiRouter>(*m_database, *m_clock, m_config);
}

DevServer::~DevServer()
{
    // Close the listeners and connections before the router and database they call into go.
    const QList<QTcpServer*> listeners = servers();
    for (QTcpServer* listener : listeners)
        listener->close();
}

quint16 DevServer::start()
{
    const TlsIdentity identity = loadOrIssueServerIdentity(m_config.dataDir, m_config.caDir);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(QSslCertificate(identity.certificatePem, QSsl::Pem));
    ssl.setPrivateKey(QSslKey(identity.privateKeyPem, QSsl::Ec, QSsl::Pem));
    // Clients are not asked for a certificate; they identify themselves with the bearer token.
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    ssl.setProtocol(QSsl::TlsV1_2OrLater);

    auto* listener = new BodyGuard([this](const RequestHead& head) { return refusalBeforeBody(head); }, this);
    listener->setSslConfiguration(ssl);
    if (!listener->listen(m_config.listenAddress, m_config.port)) {
        // The text is copied out first because it belongs to the listener deleted on the next
        // line.
        const QString reason = listener->errorString();
        delete listener;
        throw std::runtime_error((QStringLiteral("cannot listen: ") + reason).toStdString());
    }
    // Qt expects a server that is already listening here, so this follows a successful listen().
    bind(listener);
    // Read back from the listener because a configured port of 0 lets the system choose a free
    // one.
    m_port = listener->serverPort();
    return m_port;
}

QString DevServer::origin() const
{
    QString host = m_config.listenAddress.toString();
    if (m_config.listenAddress.protocol() == QAbstractSocket::IPv6Protocol)
        host = QStringLiteral("[%1]").arg(host);
    return QStringLiteral("https://%1:%2").arg(host).arg(m_port);
}

// Every branch returns true, since each one answers or closes the connection itself; false would
// make Qt call missingHandler.
bool DevServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const ApiRequest apiRequest = toApiRequest(request);
    std::optional<Fault> fault;
    if (m_config.testHooks)
        fault = m_router->faults().take(apiRequest.method, request.url().path());
    if (!fault) {
        QHttpServerResponder responder = makeResponder(request, socket);
        write(responder, m_router->handle(apiRequest));
        return true;
    }
    if (fault->kind == Fault::Kind::Drop) {
        // The answer breaks off after its first bytes. A connection closed before any byte would be retried
        // by HTTP clients on their own, so the client under test would never see the failure.
        QTimer::singleShot(0, socket, [socket] {
            // The header promises 64 bytes but only the 6 of {"ok": follow, so the client sees a
            // body that ends too early.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 64\r\n\r\n{\"ok\":");
            socket->disconnectFromHost();
        });
        return true;
    }
    if (fault->kind == Fault::Kind::Close) {
        // The request is never handled: whatever reaches the handler afterwards was sent again.
        QTimer::singleShot(0, socket, [socket] { socket->disconnectFromHost(); });
        return true;
    }
    if (fault->kind == Fault::Kind::Delay) {
        // A responder can be moved but not copied, so a shared pointer lets the timer's lambda
        // hold it.
        auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
        QPointer<QTcpSocket> alive(socket);
        QTimer::singleShot(fault->delayMs, this, [this, responder, alive, apiRequest] {
            // The router runs only after the delay, so the request changes nothing until then, and
            // nothing at all if the client has gone meanwhile.
            if (alive)
                write(*responder, m_router->handle(apiRequest));
        });
        return true;
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    write(responder, faultReply(*fault));
    return true;
}

std::optional<ApiReply> DevServer::refusalBeforeBody(const RequestHead& head)
{
    // A body of exactly maxBodyBytes passes, and a missing length counts as 0. This comes before
    // the session check, so an oversized request gets 413 whatever its token.
    if (head.contentLength.value_or(0) > m_config.maxBodyBytes)
        return ApiReply::failure(
            ApiError(413, QStringLiteral("payload_too_large"), {{QStringLiteral("maxBytes"), m_config.maxBodyBytes}}));
    // Query and body stay empty: they are not needed to find the route and check the token.
    ApiRequest request;
    request.method = head.method;
    request.path = head.path;
    request.segments = decodedSegments(head.path);
    request.bearerToken = head.bearerToken;
    return m_router->refusalBeforeBody(request);
}

// Gives a request that handleRequest declined the same JSON envelope as other failures, in place
// of Qt's default answer.
void DevServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    write(responder, ApiReply::failure(ApiError::notFound()));
}

} // namespace tamrel::server

#include "moc_DevServer.cpp"
