#pragma once

#include "host/AppConfig.h"
#include "host/TransportFailure.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QSslSocket;

namespace tamrel::host {

// Performs the page's HTTP requests in the host, for URLs under the configured server origin only. It
// follows no redirect (a redirect answer is a failure), keeps and sends no cookies, caches nothing, and
// trusts the system's roots plus the configured extra certificate authority (or that authority alone). A write
// (POST, PUT, DELETE) goes out once, on a connection of its own: a connection lost before the whole answer is a
// failure, never resent. A read (GET) may use the connection an earlier read left open for a few seconds, which
// spares a TLS handshake; should that connection turn out closed before a byte of the answer came, the read is
// sent once more on a connection of its own. An answer over the answer limit, or a connection on which no byte
// moves for the stall timeout, fails too. Every failure is logged under "tamrel.host" with its reason. Main thread
// only.
class HttpBridge : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QString method; // "GET", "POST", "PUT", "DELETE"
        QString url;
        QList<std::pair<QByteArray, QByteArray>> headers;
        std::optional<QByteArray> body;
    };
    // `transportFailed` when no usable answer arrived (refused URL, connection, TLS, redirect, limits);
    // `failure` and `error` then say why, for diagnostics only.
    struct Response
    {
        bool transportFailed = false;
        int status = 0;
        QByteArray body;
        QString error;
        TransportFailure failure = TransportFailure::None;
    };
    // Called exactly once, on the main thread and never before send() has returned; not at all when the
    // bridge is destroyed first.
    using Callback = std::function<void(Response)>;

    // Whether the system roots are trusted besides the given certificates.
    enum class Trust { SystemAndGiven, GivenOnly };

    // `origin`: an https origin (AppConfig::isHttpsOrigin); with anything else every request is refused.
    // `extraCaPem`: certificates trusted in addition to the system roots (PEM, may be empty), or instead of
    // them with Trust::GivenOnly, in which case the system store is never read.
    explicit HttpBridge(QString origin = AppConfig::serverOrigin(), QByteArray extraCaPem = AppConfig::serverCaPem(),
                        QObject* parent = nullptr, Trust trust = Trust::SystemAndGiven);
    ~HttpBridge() override;

    // Whether `url` is under the origin: same scheme, host and port, then a path.
    bool isAllowed(const QString& url) const;
    void send(Request request, Callback callback);

    const QString& origin() const { return m_origin; }

    // The largest answer accepted, headers included (engine::kAnswerSizeLimit unless changed).
    qint64 answerLimit() const { return m_answerLimit; }
    void setAnswerLimit(qint64 bytes) { m_answerLimit = bytes; }
    // How long a request may go without a byte moving before it fails (30 s unless changed).
    std::chrono::milliseconds stallTimeout() const { return m_stallTimeout; }
    void setStallTimeout(std::chrono::milliseconds timeout) { m_stallTimeout = timeout; }
    // How long a connection left open by a read waits for the next read before it is closed (4 s unless
    // changed): below the idle limits servers commonly keep, so it is rarely found closed when used.
    std::chrono::milliseconds idleConnectionTimeout() const { return m_idleConnectionTimeout; }
    void setIdleConnectionTimeout(std::chrono::milliseconds timeout) { m_idleConnectionTimeout = timeout; }

Q_SIGNALS:
    // A request failed without a usable answer; emitted after the failure is logged and before its
    // callback runs.
    void requestFailed(tamrel::host::TransportFailure failure, const QString& error);

private:
    void fail(const Request& request, Callback callback, TransportFailure failure, QString error);
    const QSslConfiguration& sslConfiguration();
    void startExchange(Request request, Callback callback, QSslSocket* reused);
    // The idle connection when it is still open and quiet, else null (and it is closed); the caller owns it.
    QSslSocket* takeIdleConnection();
    void keepIdleConnection(QSslSocket* connection);
    void closeIdleConnection();

    QString m_origin;
    QUrl m_originUrl;
    bool m_originValid = false;
    QByteArray m_extraCaPem;
    Trust m_trust;
    std::optional<QSslConfiguration> m_ssl;
    qint64 m_answerLimit;
    std::chrono::milliseconds m_stallTimeout{30000};
    std::chrono::milliseconds m_idleConnectionTimeout{4000};
    QSslSocket* m_idleConnection = nullptr; // a child of the bridge while idle
    QTimer m_idleConnectionTimer;
};

} // namespace tamrel::host
