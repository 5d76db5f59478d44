#include "host/HttpBridge.h"

#include "engine/AnswerSizeLimit.h"
#include "host/HttpExchange.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QSslCertificate>
#include <QSslSocket>
#include <QStringList>

#include <utility>

namespace tamrel::host {
namespace {

Q_LOGGING_CATEGORY(lcHttp, "tamrel.host")

// The URL without its query or user part, which is all a log needs to tell requests apart.
QString forLog(const HttpBridge::Request& request)
{
    const QUrl url(request.url, QUrl::StrictMode);
    return request.method + u' ' +
           (url.isValid() ? url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo) : QStringLiteral("(invalid URL)"));
}

} // namespace

HttpBridge::HttpBridge(QString origin, QByteArray extraCaPem, QObject* parent, Trust trust)
    : QObject(parent), m_origin(std::move(origin)), m_originUrl(m_origin, QUrl::StrictMode),
      m_originValid(AppConfig::isHttpsOrigin(m_origin)), m_extraCaPem(std::move(extraCaPem)), m_trust(trust),
      m_answerLimit(engine::kAnswerSizeLimit)
{
    m_idleConnectionTimer.setSingleShot(true);
    connect(&m_idleConnectionTimer, &QTimer::timeout, this, &HttpBridge::closeIdleConnection);
}

// Built at the first request: starting the TLS library loads a plugin and OpenSSL's configuration, which a
// command that never reaches the server (a status, a wrong master password) need not pay for.
const QSslConfiguration& HttpBridge::sslConfiguration()
{
    if (m_ssl)
        return *m_ssl;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (m_trust == Trust::GivenOnly) {
        // Reading and parsing the whole system store would cost more than the rest of a short command.
        ssl.setCaCertificates(QSslCertificate::fromData(m_extraCaPem, QSsl::Pem));
    } else if (!m_extraCaPem.isEmpty()) {
        // The system roots listed explicitly: with a CA list of our own, Qt would otherwise stop looking them
        // up in the system store on demand.
        ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() +
                              QSslCertificate::fromData(m_extraCaPem, QSsl::Pem));
    }
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    m_ssl = std::move(ssl);
    return *m_ssl;
}

HttpBridge::~HttpBridge() = default;

bool HttpBridge::isAllowed(const QString& url) const
{
    if (!m_originValid || !url.startsWith(m_origin + u'/'))
        return false;
    // The prefix pins the authority; parsing catches what the prefix cannot, such as characters a strict
    // parser refuses.
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == m_originUrl.scheme() && parsed.host() == m_originUrl.host() &&
           parsed.port(443) == m_originUrl.port(443) && parsed.userInfo().isEmpty();
}

void HttpBridge::fail(const Request& request, Callback callback, TransportFailure failure, QString error)
{
    qCWarning(lcHttp).noquote() << "HTTP request failed:" << forLog(request) << "-"
                                << transportFailureText(failure) + QStringLiteral(": ") + error;
    // Queued, so the callback never runs before send() has returned, nor once the bridge is gone.
    QMetaObject::invokeMethod(
        this,
        [callback = std::move(callback), failure, error] {
            callback(Response{true, 0, {}, error, failure});
        },
        Qt::QueuedConnection);
    // Last: a receiver may end the bridge's life.
    Q_EMIT requestFailed(failure, error);
}

void HttpBridge::send(Request request, Callback callback)
{
    if (!isAllowed(request.url)) {
        fail(request, std::move(callback), TransportFailure::NotAllowed,
             QStringLiteral("the URL is outside the allowed origin"));
        return;
    }
    static const QStringList methods{QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT"),
                                     QStringLiteral("DELETE")};
    if (!methods.contains(request.method)) {
        fail(request, std::move(callback), TransportFailure::NotAllowed,
             QStringLiteral("the method %1 is not allowed").arg(request.method));
        return;
    }

    QSslSocket* reused = request.method == u"GET" ? takeIdleConnection() : nullptr;
    startExchange(std::move(request), std::move(callback), reused);
}

void HttpBridge::startExchange(Request request, Callback callback, QSslSocket* reused)
{
    const bool read = request.method == u"GET";
    auto* exchange =
        new HttpExchange(QUrl(request.url, QUrl::StrictMode), request.method.toLatin1(), request.headers, request.body,
                         sslConfiguration(), HttpExchange::Limits{m_answerLimit, m_stallTimeout}, {reused, read}, this);
    exchange->start([this, exchange, request, read, callback = std::move(callback)](HttpExchange::Outcome outcome) {
        exchange->deleteLater();
        if (outcome.keptConnection)
            keepIdleConnection(outcome.keptConnection);
        if (outcome.reusedConnectionLost) {
            // Only a read is sent on a reused connection, and a read may be sent again.
            qCDebug(lcHttp).noquote() << "HTTP connection closed while idle; sending again:" << forLog(request);
            startExchange(request, callback, nullptr);
            return;
        }
        // Without an answer a change that left in full may or may not have been made.
        const bool lostAnswer = outcome.failure == TransportFailure::Stalled ||
                                outcome.failure == TransportFailure::Dropped ||
                                outcome.failure == TransportFailure::Other;
        if (!read && outcome.requestSent && lostAnswer) {
            fail(request, callback, TransportFailure::OutcomeUnknown,
                 transportFailureText(outcome.failure) + QStringLiteral(": ") + outcome.error);
            return;
        }
        if (outcome.failure != TransportFailure::None) {
            fail(request, callback, outcome.failure, outcome.error);
            return;
        }
        if (outcome.status >= 300 && outcome.status < 400) {
            fail(request, callback, TransportFailure::Redirect, QStringLiteral("HTTP %1").arg(outcome.status));
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [callback, answer = Response{false, outcome.status, std::move(outcome.body), {}, TransportFailure::None}] {
                callback(answer);
            },
            Qt::QueuedConnection);
    });
}

QSslSocket* HttpBridge::takeIdleConnection()
{
    QSslSocket* connection = std::exchange(m_idleConnection, nullptr);
    m_idleConnectionTimer.stop();
    if (!connection)
        return nullptr;
    connection->disconnect(this);
    // Anything the server sent while nothing was asked (a timeout notice, say) makes the connection unfit.
    if (connection->state() != QAbstractSocket::ConnectedState || !connection->isEncrypted() ||
        connection->bytesAvailable() > 0) {
        connection->abort();
        connection->deleteLater();
        return nullptr;
    }
    return connection;
}

void HttpBridge::keepIdleConnection(QSslSocket* connection)
{
    if (m_idleConnection || m_idleConnectionTimeout.count() <= 0) {
        connection->abort();
        connection->deleteLater();
        return;
    }
    connection->setParent(this);
    m_idleConnection = connection;
    const auto closeThis = [this, connection] {
        if (m_idleConnection == connection)
            closeIdleConnection();
    };
    connect(connection, &QAbstractSocket::disconnected, this, closeThis);
    connect(connection, &QAbstractSocket::errorOccurred, this, closeThis);
    connect(connection, &QIODevice::readyRead, this, closeThis);
    m_idleConnectionTimer.start(m_idleConnectionTimeout);
}

void HttpBridge::closeIdleConnection()
{
    m_idleConnectionTimer.stop();
    QSslSocket* connection = std::exchange(m_idleConnection, nullptr);
    if (!connection)
        return;
    connection->disconnect(this);
    connection->abort();
    connection->deleteLater();
}

} // namespace tamrel::host

#include "moc_HttpBridge.cpp"
