#pragma once

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <utility>

namespace tamrel::test {

// A small HTTPS/1.1 server on 127.0.0.1 with a certificate authority and server certificate made by the
// openssl command at start. One request per connection unless `keepAlive` is set; it records what arrives and
// answers through `handler` (200 with an empty body by default), or misbehaves as the reply's `action` says.
class LoopbackHttpsServer : public QObject
{
public:
    struct Received
    {
        QByteArray method;
        // The request target as sent: a query string is included and nothing is percent-decoded.
        QByteArray path;
        QList<std::pair<QByteArray, QByteArray>> headers; // lower-case names
        QByteArray body;

        // Compares exactly against the lower-cased stored names, so "content-type" can match and
        // "Content-Type" cannot. Of a repeated header the first value is returned. A missing
        // header and an empty one both give an empty array; hasHeader() tells them apart.
        QByteArray header(const QByteArray& name) const
        {
            for (const auto& [key, value] : headers)
                if (key == name)
                    return value;
            return {};
        }
        bool hasHeader(const QByteArray& name) const
        {
            for (const auto& header : headers)
                if (header.first == name)
                    return true;
            return false;
        }
    };
    enum class Action {
        Answer, // status, headers, Content-Length and body, then close (with keepAlive: wait for the next request)
        Close,  // close the connection without a byte of answer
        Silent, // keep the connection open and never answer
        Raw,    // write `body` as it stands (status line and headers included), then close
        Stream, // status and headers without a length, then body bytes until the client gives up
    };
    struct Reply
    {
        int status = 200;
        // Written as given, ahead of the Content-Length or Connection lines that answer() adds
        // itself, so listing those here would send them twice.
        QList<std::pair<QByteArray, QByteArray>> headers;
        // Stream ignores this and sends filler bytes instead.
        QByteArray body;
        Action action = Action::Answer;
    };
    // What Action::Stream sends at most before it closes by itself, so a client that never stops reading
    // cannot keep a test running.
    static constexpr qint64 kStreamCap = qint64(64) << 20;
    using Handler = std::function<Reply(const Received&)>;

    // What the server's certificate gets wrong, to test how clients tell certificate failures apart.
    enum class Certificate {
        Valid,       // names 127.0.0.1 and localhost, signed by caPem()
        OtherName,   // signed by caPem() but for another host name only
        Expired,     // names 127.0.0.1, signed by caPem(), out of date since 2020
        NotYetValid, // names 127.0.0.1, signed by caPem(), valid from 2099 on
    };

    // Makes the certificates and listens; false (with `error`) on failure.
    bool start(Certificate certificate = Certificate::Valid)
    {
        if (!m_files.isValid() || !makeCertificates(certificate))
            return false;
        QFile keyFile(m_files.filePath(QStringLiteral("server.key")));
        if (!keyFile.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("no server key"));
        // The algorithm must match the key type makeCertificates() requests from openssl; with
        // another one the key would be null and start() would fail below.
        const QSslKey key(&keyFile, QSsl::Ec);
        const QList<QSslCertificate> chain =
            QSslCertificate::fromPath(m_files.filePath(QStringLiteral("server.pem")), QSsl::Pem);
        if (key.isNull() || chain.isEmpty())
            return fail(QStringLiteral("unreadable server certificate"));

        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificateChain(chain);
        configuration.setPrivateKey(key);
        // Concerns the server's side only: clients are not asked for a certificate, but still
        // check this one by their own settings.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        // Counted at the start of the handshake, so a client that rejects the certificate raises
        // `connections` without adding to `requests`.
        connect(&m_server, &QSslServer::startedEncryptionHandshake, this, [this] { ++connections; });
        // QSslServer queues a socket once its handshake is complete, so acceptAll() deals with
        // encrypted connections only.
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] { acceptAll(); });
        // Port 0 lets the system pick a free port, so servers in parallel tests do not collide;
        // origin() and port() report the one chosen.
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            return fail(m_server.errorString());
        return true;
    }

    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort()); }
    quint16 port() const { return m_server.serverPort(); }
    QByteArray caPem() const
    {
        QFile file(m_files.filePath(QStringLiteral("ca.pem")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The directory is removed with this object, so a client must load the file while the server
    // exists.
    QString caPath() const { return m_files.filePath(QStringLiteral("ca.pem")); }

    // Runs synchronously once the request is the last entry in `requests`. It must not be set to
    // an empty function, as calling one throws.
    Handler handler = [](const Received&) {
        return Reply{};
    };
    // Complete requests from all connections, in the order they were finished.
    QList<Received> requests;
    int connections = 0; // TLS connections begun, successful or not
    QString error;
    // Answers requests that do not ask to close without "Connection: close", leaving the connection open for
    // more, until closeOpenConnections().
    bool keepAlive = false;

    // Also ends connections held by Action::Silent or by an unfinished request. Data already
    // written is still sent before a socket closes.
    void closeOpenConnections()
    {
        for (const QPointer<QSslSocket>& socket : std::as_const(m_open))
            if (socket)
                socket->disconnectFromHost();
        m_open.clear();
    }

private:
    bool fail(const QString& text)
    {
        error = text;
        return false;
    }

    bool openssl(const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(m_files.path());
        process.start(QStringLiteral("openssl"), arguments);
        // waitForFinished() is false both when the program cannot be started and after 30 seconds,
        // so a missing openssl ends up here too. A process still running is killed when `process`
        // is destroyed.
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return fail(QStringLiteral("openssl %1: %2")
                            .arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError())));
        return true;
    }

    bool writeFile(const QString& name, const QByteArray& content)
    {
        QFile file(m_files.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return fail(QStringLiteral("cannot write %1").arg(name));
        return true;
    }

    bool makeCertificates(Certificate certificate)
    {
        const QByteArray names =
            certificate == Certificate::OtherName ? "DNS:server.example.invalid" : "IP:127.0.0.1,DNS:localhost";
        if (!writeFile(QStringLiteral("server.ext"),
                       "subjectAltName=" + names + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"))
            return false;
        const QString curve = QStringLiteral("ec_paramgen_curve:P-256");
        return openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                        QStringLiteral("-pkeyopt"), curve, QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                        QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
                        QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=Tamrel test CA"), QStringLiteral("-addext"),
                        QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                        QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}) &&
               openssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                        QStringLiteral("-pkeyopt"), curve, QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                        QStringLiteral("server.key"), QStringLiteral("-out"), QStringLiteral("server.csr"),
                        QStringLiteral("-subj"),
                        certificate == Certificate::OtherName ? QStringLiteral("/CN=server.example.invalid")
                                                              : QStringLiteral("/CN=127.0.0.1")}) &&
               (certificate == Certificate::Expired || certificate == Certificate::NotYetValid
                    ? signOutOfDate(certificate == Certificate::Expired)
                    : openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                               QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                               QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                               QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
                               QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")}));
    }

    // `openssl x509` cannot date a certificate in the past or the future; `openssl ca` can, with a minimal
    // configuration.
    bool signOutOfDate(bool past)
    {
        return writeFile(QStringLiteral("ca.cnf"), "[ca]\ndefault_ca=test\n[test]\ndatabase=index.txt\n"
                                                   "new_certs_dir=.\nserial=serial\ndefault_md=sha256\n"
                                                   "policy=any\n[any]\ncommonName=supplied\n") &&
               writeFile(QStringLiteral("index.txt"), {}) && writeFile(QStringLiteral("serial"), "01\n") &&
               openssl({QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-config"),
                        QStringLiteral("ca.cnf"), QStringLiteral("-cert"), QStringLiteral("ca.pem"),
                        QStringLiteral("-keyfile"), QStringLiteral("ca.key"), QStringLiteral("-in"),
                        QStringLiteral("server.csr"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                        QStringLiteral("-startdate"),
                        past ? QStringLiteral("20200101000000Z") : QStringLiteral("20990101000000Z"),
                        QStringLiteral("-enddate"),
                        past ? QStringLiteral("20200201000000Z") : QStringLiteral("20990201000000Z"),
                        QStringLiteral("-extfile"), QStringLiteral("server.ext"), QStringLiteral("-notext")});
    }

    void acceptAll()
    {
        while (QTcpSocket* next = m_server.nextPendingConnection()) {
            auto* socket = qobject_cast<QSslSocket*>(next);
            // Deferred, because the socket is still emitting this signal when the slot runs.
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            m_open.append(socket);
            // Shared because connect() copies the lambda: the copy called directly below and the
            // connected one must add to the same bytes.
            auto buffer = std::make_shared<QByteArray>();
            auto readRequest = [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                Received received;
                // Splitting at '\n' leaves a '\r' that trimmed() removes: "GET /a HTTP/1.1\r"
                // yields method "GET" and path "/a". value() gives an empty array for a missing
                // part instead of reading out of range.
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
                received.method = requestLine.value(0);
                received.path = requestLine.value(1);
                qsizetype length = 0;
                for (qsizetype index = 1; index < lines.size(); ++index) {
                    const qsizetype colon = lines[index].indexOf(':');
                    if (colon < 0)
                        continue;
                    const QByteArray name = lines[index].left(colon).trimmed().toLower();
                    const QByteArray value = lines[index].mid(colon + 1).trimmed();
                    received.headers.append({name, value});
                    if (name == "content-length")
                        length = value.toLongLong();
                }
                // With the blank line found at 40 and a length of 10, 54 bytes are needed. Until
                // then nothing is consumed, and the next readyRead parses the headers again from
                // the start.
                if (buffer->size() < end + 4 + length)
                    return;
                received.body = buffer->mid(end + 4, length);
                // Bytes behind the body are dropped as well, so a keep-alive client must wait for
                // its answer before sending the next request.
                buffer->clear();
                // Must come before answer(), which reads the request's Connection header from the
                // last entry.
                requests.append(received);

                answer(socket, handler(received));
            };
            connect(socket, &QSslSocket::readyRead, this, readRequest);
            // Data may have arrived before the connection to readyRead was made, and no further
            // signal would announce it.
            readRequest();
        }
    }

    void answer(QSslSocket* socket, const Reply& reply)
    {
        switch (reply.action) {
        case Action::Silent:
            return;
        case Action::Close:
            socket->disconnectFromHost();
            return;
        case Action::Raw:
            socket->write(reply.body);
            // Closes only after the pending bytes are written, so the body is not cut off.
            socket->disconnectFromHost();
            return;
        case Action::Answer:
        case Action::Stream:
            break;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Answer\r\n";
        for (const auto& [name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        if (reply.action == Action::Answer) {
            const bool keep = keepAlive && requests.constLast().header("connection").toLower() != "close";
            socket->write(head + "Content-Length: " + QByteArray::number(reply.body.size()) +
                          (keep ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n") + reply.body);
            if (!keep)
                socket->disconnectFromHost();
            return;
        }
        // Without a Content-Length the body ends where the connection does, so the client keeps
        // reading until one side closes.
        socket->write(head + "Connection: close\r\n\r\n");
        // Refilled as the client drains it, so the server holds little and stops when the client closes.
        auto sent = std::make_shared<qint64>(0);
        const QByteArray chunk(64 * 1024, 'x');
        auto refill = [socket, sent, chunk] {
            // Tops up while less than 128 KiB is waiting, counting both plain and encrypted bytes.
            // The state check ends the loop once the client has closed.
            while (socket->state() == QAbstractSocket::ConnectedState &&
                   socket->encryptedBytesToWrite() + socket->bytesToWrite() < 2 * chunk.size()) {
                // The cap of 64 MiB is reached after 1024 chunks of 64 KiB.
                if (*sent >= kStreamCap) {
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(chunk);
                *sent += chunk.size();
            }
        };
        connect(socket, &QSslSocket::encryptedBytesWritten, socket, refill);
        // The first fill has to be called directly, since encryptedBytesWritten fires only after
        // something was sent.
        refill();
    }

    QTemporaryDir m_files;
    QSslServer m_server;
    // QPointer entries turn null when a closed socket deletes itself; they stay in the list until
    // closeOpenConnections() clears it.
    QList<QPointer<QSslSocket>> m_open;
};

} // namespace tamrel::test
