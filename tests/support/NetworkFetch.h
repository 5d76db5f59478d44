#pragma once

#include "engine/Fetch.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <qcoro/qcorotask.h>

#include <memory>

namespace tamrel::test {

// The client's fetch function over a real QNetworkAccessManager: the given CA certificates trusted on top
// of the system roots, no cookies, no cache, redirects refused (a 3xx answer is a transport failure). Each
// instance has its own manager, so connections are never shared across trust settings. Event loop only.
class NetworkFetch
{
public:
    explicit NetworkFetch(const QList<QSslCertificate>& extraCaCertificates);

    engine::FetchFunction function() const;

private:
    std::shared_ptr<QNetworkAccessManager> m_manager;
    QSslConfiguration m_ssl;
};

} // namespace tamrel::test
