#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tamrel::server {

// The request line and the headers the server decides on before any body byte is read.
struct RequestHead
{
    QString method;
    QString path;                        // the request target without its query, still percent-encoded
    std::optional<qint64> contentLength; // absent: no body
    bool chunked = false;                // a Transfer-Encoding header was sent: the length is unknown
    QString bearerToken;                 // empty without an "authorization: Bearer …" header

    // Parses an HTTP/1.x head up to and including its empty line; nullopt when it is not one (a bad
    // request line, a header line without a colon, an unreadable or contradictory Content-Length).
    static std::optional<RequestHead> parse(const QByteArray& head);
};

} // namespace tamrel::server
