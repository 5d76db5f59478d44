#pragma once

#include "crypto/SecretBytes.h"

#include <QJsonObject>

#include <chrono>
#include <optional>

namespace tamrel::cli {

// One connection between a command and its profile's agent (a Unix socket, or the socket pair between the
// `unlock` command and the agent it starts). Messages are frames: a 4-byte big-endian length and that many
// bytes, a JSON object or raw bytes (a secret the agent asked for). A frame longer than kMaxFrameBytes ends
// the connection. Blocking, with a deadline for each frame; never raises SIGPIPE. Owns the descriptor.
class AgentChannel
{
public:
    // The JSON of a whole vault of 10,000 items fits many times over.
    static constexpr qsizetype kMaxFrameBytes = 64 * 1024 * 1024;

    explicit AgentChannel(int fd) : m_fd(fd) {}
    ~AgentChannel();
    AgentChannel(const AgentChannel&) = delete;
    AgentChannel& operator=(const AgentChannel&) = delete;

    int fd() const { return m_fd; }

    // False when the peer has gone or the frame is too long.
    bool send(const QJsonObject& message);
    bool sendBytes(QByteArrayView bytes);
    // The next frame as a JSON object; nothing when the connection ends, the wait passes `timeout`, the frame
    // is too long or it is not a JSON object.
    std::optional<QJsonObject> receive(std::chrono::milliseconds timeout);
    // The next frame's bytes in a wiped buffer; nothing as for receive.
    std::optional<crypto::SecretBytes> receiveBytes(std::chrono::milliseconds timeout);

private:
    bool writeAll(const unsigned char* data, qsizetype size);
    bool readAll(unsigned char* data, qsizetype size, std::chrono::steady_clock::time_point deadline);

    int m_fd = -1;
};

} // namespace tamrel::cli
