#include "host/HttpBridge.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QStringList>

namespace tamrel::host {
namespace {

// Session state lives in the bearer token only; a cookie the server sets must never come back.
class NoCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// Errors of the connection itself (refused, dropped, TLS, proxy): any status already seen is not a whole
// answer.
bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = static_cast<int>(error);
    return code > 0 && code < 200;
}

} // namespace

HttpBridge::HttpBridge(QString origin, QByteArray extraCaPem, QObject* parent)
    : QObject(parent), m_origin(std::move(origin)), m_originUrl(m_origin, QUrl::StrictMode),
      m_originValid(AppConfig::isHttpsOrigin(m_origin)), m_ssl(QSslConfiguration::defaultConfiguration()),
      m_network(new QNetworkAccessManager(this))
{
    if (!extraCaPem.isEmpty()) {
        // The system roots listed explicitly: with a CA list of our own, Qt would otherwise stop looking them
        // up in the system store on demand.
        m_ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() +
                                QSslCertificate::fromData(extraCaPem, QSsl::Pem));
    }
    m_network->setCookieJar(new NoCookieJar(m_network));
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_network->setStrictTransportSecurityEnabled(false);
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

void HttpBridge::fail(Callback callback, QString error)
{
    // Queued, so callers see the same order of events as for a network failure.
    QMetaObject::invokeMethod(
        this,
        [callback = std::move(callback), error = std::move(error)] {
            callback(Response{true, 0, {}, error});
        },
        Qt::QueuedConnection);
}

void HttpBridge::send(Request request, Callback callback)
{
    if (!isAllowed(request.url)) {
        fail(std::move(callback), QStringLiteral("the URL is outside the allowed origin"));
        return;
    }
    static const QStringList methods{QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT"),
                                     QStringLiteral("DELETE")};
    if (!methods.contains(request.method)) {
        fail(std::move(callback), QStringLiteral("the method %1 is not allowed").arg(request.method));
        return;
    }

    QNetworkRequest outgoing(QUrl(request.url, QUrl::StrictMode));
    outgoing.setSslConfiguration(m_ssl);
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    outgoing.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    outgoing.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    outgoing.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    outgoing.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto& [name, value] : std::as_const(request.headers))
        outgoing.setRawHeader(name, value);

    QNetworkReply* reply = request.body
                               ? m_network->sendCustomRequest(outgoing, request.method.toLatin1(), *request.body)
                               : m_network->sendCustomRequest(outgoing, request.method.toLatin1());
    connect(reply, &QNetworkReply::finished, this, [reply, callback = std::move(callback)] {
        reply->deleteLater();
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
        if (status == 0 || isTransportError(reply->error())) {
            callback(Response{true, 0, {}, reply->errorString()});
            return;
        }
        if (status >= 300 && status < 400) {
            callback(Response{true, 0, {}, QStringLiteral("redirect refused (HTTP %1)").arg(status)});
            return;
        }
        callback(Response{false, status, reply->readAll(), {}});
    });
}

} // namespace tamrel::host
