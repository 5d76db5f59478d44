/*
 * Turns the raw bytes of a request head into the few fields the server decides on, or nullopt when
 * they cannot be read in one clear way. parse splits at line feeds and trims each line, which also
 * removes the carriage return, then reads the request line and walks the headers, ignoring names
 * it does not need.
 */
#include "server/RequestHead.h"

#include <QList>

namespace tamrel::server {
namespace {

// Digits only: a sign, spaces inside or a second value would let two readers of the head disagree.
std::optional<qint64> decimal(const QByteArray& text)
{
    // Eighteen digits always fit in a qint64, so the loop below cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        value = value * 10 + (digit - '0');
    }
    return value;
}

} // namespace

std::optional<RequestHead> RequestHead::parse(const QByteArray& head)
{
    QList<QByteArray> lines = head.split('\n');
    // Empty lines before a request line are tolerated, as HTTP parsers do.
    while (!lines.isEmpty() && lines.constFirst().trimmed().isEmpty())
        lines.removeFirst();
    if (lines.isEmpty())
        return std::nullopt;

    const QList<QByteArray> requestLine = lines.takeFirst().trimmed().split(' ');
    // Two spaces in a row produce an empty fourth part and are refused here.
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.") || requestLine.at(0).isEmpty())
        return std::nullopt;
    RequestHead result;
    result.method = QString::fromLatin1(requestLine.at(0));
    const QByteArray target = requestLine.at(1);
    const qsizetype query = target.indexOf('?');
    result.path = QString::fromLatin1(query < 0 ? target : target.left(query));

    for (const QByteArray& rawLine : std::as_const(lines)) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // Zero means an empty header name, which is refused like a missing colon.
        if (colon <= 0)
            return std::nullopt;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            const std::optional<qint64> length = decimal(value);
            // A repeated header with the same number passes; 5 followed by 6 does not.
            if (!length || (result.contentLength && *result.contentLength != *length))
                return std::nullopt;
            result.contentLength = length;
        } else if (name == "transfer-encoding") {
            result.chunked = true;
        } else if (name == "authorization") {
            const QString text = QString::fromLatin1(value);
            // The value is already trimmed, so a bare "Bearer" lacks the space and leaves the
            // token empty.
            if (text.startsWith(QStringLiteral("Bearer "), Qt::CaseInsensitive))
                result.bearerToken = text.mid(7).trimmed();
        }
    }
    return result;
}

} // namespace tamrel::server
