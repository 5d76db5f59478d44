#pragma once

#include "server/ApiReply.h"
#include "server/RequestHead.h"

#include <QSslServer>

#include <functional>
#include <optional>

class QTcpSocket;

namespace tamrel::server {

// A TLS listener that reads each request's head before the HTTP library reads its body. A head that
// `screen` answers is refused at once with that answer: the connection gets it with "Connection: close"
// and is closed, and neither the body nor anything after it is read. Heads over maxHeadBytes (431),
// malformed heads (400) and bodies sent with Transfer-Encoding (411; their end cannot be followed) are
// refused the same way. Keep-alive connections are followed request by request; a refusal closes the
// connection, dropping whatever was pipelined into the same read with the refused head. Main thread only.
class BodyGuard : public QSslServer
{
public:
    using Screen = std::function<std::optional<ApiReply>(const RequestHead& head)>;

    static constexpr qsizetype maxHeadBytes = 64 * 1024;

    explicit BodyGuard(Screen screen, QObject* parent = nullptr);

    // The next connection with the guard attached, so that it sees every byte before the HTTP library,
    // which connects to the socket after this returns.
    QTcpSocket* nextPendingConnection() override;

private:
    Screen m_screen;
};

} // namespace tamrel::server
