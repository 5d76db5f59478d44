#pragma once

#include "host/AppConfig.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace tamrel::host {

// Performs the page's HTTP requests in the host, for URLs under the configured server origin only. It
// follows no redirect (a redirect answer is a failure), keeps and sends no cookies, caches nothing, and
// trusts the system's roots plus the configured extra certificate authority. Main thread only.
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
    // `transportFailed` when no usable answer arrived (refused URL, connection, TLS, redirect); `error`
    // then says why, for diagnostics only.
    struct Response
    {
        bool transportFailed = false;
        int status = 0;
        QByteArray body;
        QString error;
    };
    // Called exactly once, on the main thread and never before send() has returned; not at all when the
    // bridge is destroyed first.
    using Callback = std::function<void(Response)>;

    // `origin`: an https origin (AppConfig::isHttpsOrigin); with anything else every request is refused.
    // `extraCaPem`: certificates trusted in addition to the system roots (PEM, may be empty).
    explicit HttpBridge(QString origin = AppConfig::serverOrigin(), QByteArray extraCaPem = AppConfig::serverCaPem(),
                        QObject* parent = nullptr);
    ~HttpBridge() override;

    // Whether `url` is under the origin: same scheme, host and port, then a path.
    bool isAllowed(const QString& url) const;
    void send(Request request, Callback callback);

    const QString& origin() const { return m_origin; }

private:
    void fail(Callback callback, QString error);

    QString m_origin;
    QUrl m_originUrl;
    bool m_originValid = false;
    QSslConfiguration m_ssl;
    QNetworkAccessManager* m_network = nullptr;
};

} // namespace tamrel::host
