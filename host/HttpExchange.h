#pragma once

#include "host/HttpAnswerParser.h"
#include "host/TransportFailure.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QSslSocket;

namespace tamrel::host {

// One HTTPS request. It is sent exactly once on the connection it starts on: a connection that ends before
// the whole answer is a failure, never a reason to send again here (HTTP stacks resend on their own after a
// dropped connection, which applies a write twice). It opens a connection of its own, or sends on an idle one
// that an earlier exchange kept; only an exchange asked to keep its connection leaves it open after the
// answer, and hands it back. Main thread only.
class HttpExchange : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        qint64 answerBytes = 0;             // the whole answer, headers included
        std::chrono::milliseconds stall{0}; // no byte in either direction for this long ends the exchange
    };
    struct Outcome
    {
        TransportFailure failure = TransportFailure::None;
        QString error; // for diagnostics, when `failure` is set
        int status = 0;
        QByteArray body;
        // The connection, open and idle, when it was to be kept and may carry another request; the receiver
        // owns it (no parent).
        QSslSocket* keptConnection = nullptr;
        // A reused connection ended before a byte of the answer: the server may have closed it while idle, so
        // the request may or may not have reached it.
        bool reusedConnectionLost = false;
        // The whole request had left for the server (every byte written to the network) when it failed.
        bool requestSent = false;
    };
    // The connection to send on. `reused`: an open, encrypted and idle connection from an earlier exchange,
    // adopted by this one; null to open one. `keep`: ask the server to keep the connection open, and hand it
    // back when the answer allows another request on it.
    struct Connection
    {
        QSslSocket* reused = nullptr;
        bool keep = false;
    };
    using Done = std::function<void(Outcome)>;

    // `url`: an https URL with a path. `method` and header names and values must hold no CR, LF or NUL.
    HttpExchange(QUrl url, QByteArray method, QList<std::pair<QByteArray, QByteArray>> headers,
                 std::optional<QByteArray> body, QSslConfiguration ssl, Limits limits, Connection connection,
                 QObject* parent = nullptr);
    ~HttpExchange() override;

    // Connects and sends. `done` is called exactly once, possibly before start() returns for a request that
    // cannot be sent, and never after this object is destroyed; it may delete this object (deleteLater).
    void start(Done done);

private:
    void sendRequest();
    void readAnswer();
    void watchSocket();
    void connectionEnded();
    void socketFailed();
    void finishWith(Outcome outcome);
    void finishWithFailure(TransportFailure failure, QString error);
    void finishFromParser();

    QUrl m_url;
    QByteArray m_method;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    std::optional<QByteArray> m_body;
    QSslConfiguration m_ssl;
    Limits m_limits;
    HttpAnswerParser m_parser;
    QSslSocket* m_socket = nullptr;
    bool m_reused = false;
    bool m_keep = false;
    bool m_connectionLost = false;
    bool m_requestWritten = false; // handed to the socket
    bool m_requestSent = false;    // and written to the network
    QList<QSslError> m_sslErrors;
    QTimer m_stall;
    Done m_done;
    bool m_finished = false;
};

} // namespace tamrel::host
