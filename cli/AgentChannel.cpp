/*
 * Turns a stream descriptor into whole messages: the JSON calls are thin layers over the byte
 * calls, so both share one size limit and one way of failing. A failed call can leave the stream
 * in the middle of a frame and nothing here finds the next boundary, so a channel is finished
 * after its first failure.
 */
#include "cli/AgentChannel.h"

#include "cli/plain/FdIo.h"

#include <QJsonDocument>
#include <QtEndian>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tamrel::cli {

AgentChannel::~AgentChannel()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool AgentChannel::writeAll(const unsigned char* data, qsizetype size)
{
    // As a socket: a peer that went away is a failed send, not the end of this process.
    return plain::writeAll(m_fd, data, size_t(size), true);
}

bool AgentChannel::readAll(unsigned char* data, qsizetype size, std::chrono::steady_clock::time_point deadline)
{
    return plain::readAllBefore(m_fd, data, size_t(size), deadline);
}

bool AgentChannel::sendBytes(QByteArrayView bytes)
{
    if (bytes.size() > kMaxFrameBytes)
        return false;
    unsigned char length[4];
    // The check above makes the cast lossless: 300 bytes go out as 00 00 01 2C, then the body.
    qToBigEndian(quint32(bytes.size()), length);
    return writeAll(length, 4) && writeAll(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

bool AgentChannel::send(const QJsonObject& message)
{
    return sendBytes(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

std::optional<crypto::SecretBytes> AgentChannel::receiveBytes(std::chrono::milliseconds timeout)
{
    // Fixed once for length and body together, so a slow sender cannot win a second full wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    unsigned char length[4];
    if (!readAll(length, 4, deadline))
        return std::nullopt;
    const quint32 size = qFromBigEndian<quint32>(length);
    // Refused before the buffer is allocated, since four bytes can announce almost 4 GiB.
    if (size > quint32(kMaxFrameBytes))
        return std::nullopt;
    crypto::SecretBytes bytes{qsizetype(size)};
    if (size > 0 && !readAll(bytes.data(), qsizetype(size), deadline))
        return std::nullopt;
    return bytes;
}

std::optional<QJsonObject> AgentChannel::receive(std::chrono::milliseconds timeout)
{
    const std::optional<crypto::SecretBytes> bytes = receiveBytes(timeout);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes->view().toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace tamrel::cli
