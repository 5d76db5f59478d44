#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

namespace tamrel::server {

// One request as the handlers see it, independent of the HTTP library.
struct ApiRequest
{
    QString method;       // "GET", "POST", "PUT", "DELETE", …
    QString path;         // as received, still percent-encoded
    QStringList segments; // the path's segments, each percent-decoded
    QUrlQuery query;
    QByteArray body;
    QString bearerToken; // empty without an "authorization: Bearer …" header
};

} // namespace tamrel::server
