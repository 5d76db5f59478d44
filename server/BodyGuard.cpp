#include "server/BodyGuard.h"

#include "server/ApiError.h"

#include <QTcpSocket>

#include <algorithm>

namespace tamrel::server {
namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 400:
        return QByteArrayLiteral("Bad Request");
    case 401:
        return QByteArrayLiteral("Unauthorized");
    case 404:
        return QByteArrayLiteral("Not Found");
    case 411:
        return QByteArrayLiteral("Length Required");
    case 413:
        return QByteArrayLiteral("Content Too Large");
    case 431:
        return QByteArrayLiteral("Request Header Fields Too Large");
    default:
        return QByteArrayLiteral("Refused");
    }
}

QByteArray closingResponse(const ApiReply& reply)
{
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        response += "Content-Type: " + reply.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(reply.body.size()) +
                "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + reply.body;
    return response;
}

// Follows one connection's byte stream ahead of the HTTP library. Both are connected to readyRead, this
// one first, and the library reads everything available each time; so what is available now is exactly
// what neither has seen, and peeking at it leaves it for the library.
class HeadWatch : public QObject
{
public:
    HeadWatch(QTcpSocket* socket, BodyGuard::Screen screen)
        : QObject(socket), m_socket(socket), m_screen(std::move(screen))
    {
        connect(socket, &QTcpSocket::readyRead, this, &HeadWatch::inspect);
    }

private:
    void inspect()
    {
        const QByteArray data = m_socket->peek(m_socket->bytesAvailable());
        qsizetype position = 0;
        while (position < data.size()) {
            if (m_bodyLeft > 0) {
                const qint64 passed = std::min<qint64>(m_bodyLeft, data.size() - position);
                m_bodyLeft -= passed;
                position += passed;
                continue;
            }
            const qsizetype seen = m_head.size();
            m_head.append(data.constData() + position, data.size() - position);
            // From a few bytes back: the empty line may be split between two reads.
            const qsizetype end = m_head.indexOf("\r\n\r\n", std::max<qsizetype>(0, seen - 3));
            if (end < 0 ? m_head.size() > BodyGuard::maxHeadBytes : end + 4 > BodyGuard::maxHeadBytes)
                return refuse(ApiReply::failure(ApiError(431, QStringLiteral("headers_too_large"))));
            if (end < 0)
                return;
            position += end + 4 - seen;
            const std::optional<RequestHead> head = RequestHead::parse(m_head.left(end + 4));
            m_head.clear();
            if (!head)
                return refuse(ApiReply::failure(ApiError::badRequest(QStringLiteral("malformed request head"))));
            if (head->chunked)
                return refuse(ApiReply::failure(ApiError(411, QStringLiteral("length_required"))));
            if (const std::optional<ApiReply> refusal = m_screen(*head))
                return refuse(*refusal);
            m_bodyLeft = head->contentLength.value_or(0);
        }
    }

    void refuse(const ApiReply& reply)
    {
        // Nobody reads this connection again: the HTTP library must not answer the refused request too.
        disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
        m_socket->write(closingResponse(reply));
        // Stops reading at once and closes once the answer is out.
        m_socket->disconnectFromHost();
    }

    QTcpSocket* m_socket;
    BodyGuard::Screen m_screen;
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
};

} // namespace

BodyGuard::BodyGuard(Screen screen, QObject* parent) : QSslServer(parent), m_screen(std::move(screen)) {}

QTcpSocket* BodyGuard::nextPendingConnection()
{
    QTcpSocket* socket = QSslServer::nextPendingConnection();
    if (socket)
        new HeadWatch(socket, m_screen);
    return socket;
}

} // namespace tamrel::server
