/*
 * Writes one HTTP/1.1 request by hand onto a TLS socket and feeds what comes back to a parser
 * until the answer is whole or something fails. start() checks the method and headers, then sends
 * at once on a socket it was given, or opens one and sends when encryption is up. From there the
 * socket's signals and one stall timer drive the exchange. Every ending passes through
 * finishWith(), where m_finished lets the first one win; failures go by way of
 * finishWithFailure(), which adds what HttpBridge needs to choose between resending and reporting.
 */
#include "host/HttpExchange.h"

#include <QSslSocket>

#include <utility>

namespace tamrel::host {
namespace {

// These texts go into the request head unescaped, where a line break would end the current header
// and begin another.
bool isHeaderSafe(const QByteArray& text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

// Framing is the exchange's own: a caller's value for these would let one request read as two.
bool isFramingHeader(const QByteArray& name)
{
    const QByteArray lower = name.toLower();
    return lower == "host" || lower == "content-length" || lower == "transfer-encoding" || lower == "connection";
}

// One handshake can report several errors, so all are collected before one is chosen by
// precedence: an expired certificate that also has the wrong host name gives HostnameMismatch.
// Errors not listed here end as plain Tls.
TransportFailure certificateFailureOf(const QList<QSslError>& errors)
{
    bool untrusted = false;
    bool mismatch = false;
    bool expired = false;
    bool early = false;
    for (const QSslError& error : errors) {
        switch (error.error()) {
        case QSslError::HostNameMismatch:
            mismatch = true;
            break;
        case QSslError::CertificateExpired:
            expired = true;
            break;
        case QSslError::CertificateNotYetValid:
            early = true;
            break;
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected:
        case QSslError::InvalidCaCertificate:
        case QSslError::CertificateSignatureFailed:
        case QSslError::UnableToDecryptCertificateSignature:
        case QSslError::UnableToDecodeIssuerPublicKey:
        case QSslError::PathLengthExceeded:
        case QSslError::InvalidPurpose:
            untrusted = true;
            break;
        default:
            break;
        }
    }
    // A certificate nobody vouches for says nothing trustworthy about its name or dates.
    if (untrusted)
        return TransportFailure::CertificateUntrusted;
    if (mismatch)
        return TransportFailure::HostnameMismatch;
    if (expired)
        return TransportFailure::CertificateExpired;
    if (early)
        return TransportFailure::CertificateNotYetValid;
    return TransportFailure::Tls;
}

QString describe(const QList<QSslError>& errors)
{
    QStringList texts;
    for (const QSslError& error : errors)
        texts.append(error.errorString());
    return texts.join(QStringLiteral("; "));
}

} // namespace

HttpExchange::HttpExchange(QUrl url, QByteArray method, QList<std::pair<QByteArray, QByteArray>> headers,
                           std::optional<QByteArray> body, QSslConfiguration ssl, Limits limits, Connection connection,
                           QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_method(std::move(method)), m_headers(std::move(headers)),
      m_body(std::move(body)), m_ssl(std::move(ssl)), m_limits(limits), m_parser(limits.answerBytes),
      m_socket(connection.reused), m_reused(connection.reused != nullptr), m_keep(connection.keep)
{
    // Taking over the parent ties an adopted socket's lifetime to this exchange until finishWith()
    // hands it on.
    if (m_socket)
        m_socket->setParent(this);
    m_stall.setSingleShot(true);
    m_stall.setInterval(m_limits.stall);
    connect(&m_stall, &QTimer::timeout, this, [this] {
        finishWithFailure(TransportFailure::Stalled,
                          QStringLiteral("no byte moved for %1 ms").arg(qint64(m_limits.stall.count())));
    });
}

HttpExchange::~HttpExchange()
{
    // Null once the connection was handed back. Disconnecting comes before abort(), whose
    // disconnected signal would otherwise reach connectionEnded() and call the receiver during
    // destruction.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void HttpExchange::start(Done done)
{
    // Stored before the checks, because a refusal below already reports through it.
    m_done = std::move(done);
    if (!isHeaderSafe(m_method)) {
        finishWithFailure(TransportFailure::NotAllowed, QStringLiteral("the method holds a line break"));
        return;
    }
    // A colon or space would change where the name ends, so only values may hold them. One bad
    // header refuses the whole request before anything is written.
    for (const auto& [name, value] : std::as_const(m_headers)) {
        if (name.isEmpty() || name.contains(':') || name.contains(' ') || !isHeaderSafe(name) || !isHeaderSafe(value) ||
            isFramingHeader(name)) {
            finishWithFailure(TransportFailure::NotAllowed,
                              QStringLiteral("the header %1 may not be sent").arg(QString::fromLatin1(name)));
            return;
        }
    }

    // An adopted socket is already encrypted and will not emit encrypted() again, so the request
    // is sent directly.
    if (m_reused) {
        watchSocket();
        sendRequest();
        return;
    }
    m_ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket = new QSslSocket(this);
    m_socket->setSslConfiguration(m_ssl);
    // The errors are only recorded, never ignored, so Qt ends the handshake; socketFailed() or
    // connectionEnded() then uses them to name the cause.
    connect(m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) { m_sslErrors = errors; });
    connect(m_socket, &QSslSocket::encrypted, this, &HttpExchange::sendRequest);
    // Gives the TLS handshake a full stall interval of its own, apart from the time spent on name
    // lookup and connecting.
    connect(m_socket, &QAbstractSocket::connected, this, [this] {
        if (!m_finished)
            m_stall.start();
    });
    watchSocket();
    m_socket->connectToHostEncrypted(m_url.host(), quint16(m_url.port(443)));
}

void HttpExchange::watchSocket()
{
    connect(m_socket, &QIODevice::readyRead, this, &HttpExchange::readAnswer);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &HttpExchange::socketFailed);
    connect(m_socket, &QAbstractSocket::disconnected, this, &HttpExchange::connectionEnded);
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, [this] {
        if (m_finished)
            return;
        m_stall.start();
        // True only when both the plain and the encrypted buffer are empty. m_requestWritten keeps
        // handshake traffic, which finds both empty too, from counting as a sent request.
        m_requestSent = m_requestWritten && m_socket->bytesToWrite() == 0 && m_socket->encryptedBytesToWrite() == 0;
    });
    m_stall.start();
}

void HttpExchange::sendRequest()
{
    if (m_finished)
        return;
    m_stall.start();
    QByteArray target = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    // QUrl returns an IPv6 host without brackets, and only such a host holds a colon: ::1 on port
    // 8443 becomes [::1]:8443.
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (m_url.port(443) != 443)
        host += ':' + QByteArray::number(m_url.port());

    QByteArray request = m_method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : std::as_const(m_headers))
        request += name + ": " + value + "\r\n";
    // A body that is present but empty still sends a length of 0; an absent one sends no length.
    if (m_body)
        request += "Content-Length: " + QByteArray::number(m_body->size()) + "\r\n";
    // Nothing is ever queued behind this request, or replayed on its connection; a kept connection carries
    // the next request only once this answer is whole.
    if (!m_keep)
        request += "Connection: close\r\n";
    request += "\r\n";
    if (m_body)
        request += *m_body;
    // write() only queues the bytes; whether they left is tracked in watchSocket().
    m_socket->write(request);
    m_requestWritten = true;
}

void HttpExchange::readAnswer()
{
    if (m_finished)
        return;
    m_stall.start();
    m_parser.feed(m_socket->readAll());
    // While the answer is incomplete, the next readyRead continues it.
    if (m_parser.state() != HttpAnswerParser::State::Incomplete)
        finishFromParser();
}

void HttpExchange::connectionEnded()
{
    if (m_finished)
        return;
    // Set before any finish call, since finishWithFailure() reads it.
    m_connectionLost = true;
    if (!m_socket->isEncrypted()) {
        if (!m_sslErrors.isEmpty())
            finishWithFailure(certificateFailureOf(m_sslErrors), describe(m_sslErrors));
        else
            finishWithFailure(TransportFailure::Tls, QStringLiteral("the connection closed during the TLS handshake"));
        return;
    }
    // Bytes that arrived just before the close are still buffered, so they are fed before finish()
    // tells the parser that no more will come.
    m_parser.feed(m_socket->readAll());
    m_parser.finish();
    finishFromParser();
}

void HttpExchange::socketFailed()
{
    if (m_finished)
        return;
    m_connectionLost = true;
    const QAbstractSocket::SocketError error = m_socket->error();
    // A close by the server is not yet a failure: the buffered bytes may complete the answer.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        connectionEnded();
        return;
    }
    // Checked before the socket error, which for a rejected certificate says only that the
    // handshake failed.
    if (!m_sslErrors.isEmpty()) {
        finishWithFailure(certificateFailureOf(m_sslErrors), describe(m_sslErrors));
        return;
    }
    // Errors not named below stay Other, which HttpBridge treats as a lost answer: a write already
    // sent is then reported as OutcomeUnknown.
    TransportFailure failure = TransportFailure::Other;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        failure = TransportFailure::ConnectionRefused;
        break;
    case QAbstractSocket::HostNotFoundError:
        failure = TransportFailure::HostNotFound;
        break;
    case QAbstractSocket::SocketTimeoutError:
        failure = TransportFailure::Stalled;
        break;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        failure = TransportFailure::Tls;
        break;
    default:
        break;
    }
    finishWithFailure(failure, m_socket->errorString());
}

// Any state but Failed counts as a whole answer, so call this only once the parser has left
// Incomplete or has been told to finish.
void HttpExchange::finishFromParser()
{
    if (m_parser.state() == HttpAnswerParser::State::Failed) {
        finishWithFailure(m_parser.failure(), m_parser.error());
        return;
    }
    finishWith(Outcome{TransportFailure::None, {}, m_parser.status(), m_parser.body()});
}

void HttpExchange::finishWithFailure(TransportFailure failure, QString error)
{
    Outcome outcome{failure, std::move(error), 0, {}};
    // All three must hold. A stall on a reused connection is not a loss, so HttpBridge reports it
    // instead of sending again.
    outcome.reusedConnectionLost = m_reused && m_connectionLost && m_parser.received() == 0;
    outcome.requestSent = m_requestSent;
    finishWith(std::move(outcome));
}

void HttpExchange::finishWith(Outcome outcome)
{
    if (m_finished)
        return;
    m_finished = true;
    m_stall.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        // Unread bytes rule out keeping the connection, as they would be taken for the start of
        // the next answer.
        const bool keep = m_keep && outcome.failure == TransportFailure::None && m_parser.connectionReusable() &&
                          m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0;
        if (keep) {
            // Without a parent the socket survives this exchange's deletion, and clearing m_socket
            // keeps the destructor from aborting it.
            m_socket->setParent(nullptr);
            outcome.keptConnection = std::exchange(m_socket, nullptr);
        } else {
            m_socket->abort();
        }
    }
    // Last: the receiver may schedule this object's deletion.
    const Done done = std::move(m_done);
    done(std::move(outcome));
}

} // namespace tamrel::host

#include "moc_HttpExchange.cpp"
