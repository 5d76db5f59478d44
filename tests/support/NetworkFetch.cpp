/*
 * Sends a fetch request through a QNetworkAccessManager and reduces the reply to a failure or a
 * status with its body. The constructor prepares the manager and TLS settings; each call of the
 * returned function sends, waits for the end of the reply, reads it and then releases it.
 */
#include "tests/support/NetworkFetch.h"

#include "engine/ReplyAwaiter.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QVariant>

namespace tamrel::test {

NetworkFetch::NetworkFetch(const QList<QSslCertificate>& extraCaCertificates)
    : m_manager(std::make_shared<QNetworkAccessManager>()), m_ssl(QSslConfiguration::defaultConfiguration())
{
    m_ssl.addCaCertificates(extraCaCertificates);
    // Without this call the manager would create a cookie jar of its own on demand.
    m_manager->setCookieJar(nullptr);
    m_manager->setCache(nullptr);
}

engine::FetchFunction NetworkFetch::function() const
{
    // Captured by value, so the function works after this object is gone. The captures live in the
    // function object, not in the coroutine, so that object must outlast a running task.
    return [manager = m_manager, ssl = m_ssl](engine::FetchRequest request) -> QCoro::Task<engine::FetchResponse> {
        QNetworkRequest networkRequest{QUrl(request.url)};
        networkRequest.setSslConfiguration(ssl);
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        for (const auto& [name, value] : request.headers)
            networkRequest.setRawHeader(name, value);
        const QByteArray verb = request.method.toLatin1();
        QNetworkReply* reply = request.body ? manager->sendCustomRequest(networkRequest, verb, *request.body)
                                            : manager->sendCustomRequest(networkRequest, verb);
        // A reply that has already finished will not emit the signal again, and waiting for it
        // would hang.
        if (!reply->isFinished()) {
            engine::ReplyAwaiter<bool> finished(engine::whenEmitted(reply, &QNetworkReply::finished));
            co_await finished;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QByteArray body = reply->readAll();
        // Errors below ContentAccessDenied are the transport's (connection, TLS, an answer cut short);
        // those above only restate an HTTP status, which the client reads itself.
        const bool transportFailed =
            reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied;
        reply->deleteLater();
        // A redirect is refused rather than followed.
        if (transportFailed || !status.isValid() || (status.toInt() >= 300 && status.toInt() < 400))
            co_return engine::FetchResponse::failed();
        // A 404 arrives here with its body, since its error code lies above the transport range; a
        // 302 or a reply without a status does not.
        co_return engine::FetchResponse{false, status.toInt(), body};
    };
}

} // namespace tamrel::test
