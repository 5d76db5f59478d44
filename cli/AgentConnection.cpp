/*
 * Reads length-prefixed frames from a client's socket on the event loop and hands them to a
 * waiting coroutine. receive() arms the notifier and the deadline and then suspends;
 * readAvailable() gathers the frame piece by piece across wake-ups. A complete frame, a closed or
 * failed socket, an oversized length, the deadline and interrupt() all meet in endWait(), which
 * disarms both and finishes the promise. The flags set beforehand tell the resumed coroutine what
 * happened.
 */
#include "cli/AgentConnection.h"

#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <sys/socket.h>

namespace tamrel::cli {

AgentConnection::AgentConnection(int fd, QObject* parent)
    : QObject(parent), m_channel(fd), m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
      m_deadline(new QTimer(this))
{
    // Read only while someone waits: what a client sends ahead stays in the socket until it is asked for.
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, &AgentConnection::readAvailable);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        // A missed deadline ends the connection for reading: later calls to receive() return
        // nothing at once, so a half-read frame is never continued.
        m_ended = true;
        endWait();
    });
}

AgentConnection::~AgentConnection()
{
    // Before the channel closes the descriptor it watches.
    m_notifier->setEnabled(false);
}

QCoro::Task<AgentConnection::Received> AgentConnection::receive(std::chrono::milliseconds timeout)
{
    if (!m_interrupted && !m_ended) {
        m_waiting.emplace();
        m_waiting->start();
        // Taken before anything can end the wait, because endWait() destroys the promise while
        // this future is still awaited.
        const QFuture<void> answered = m_waiting->future();
        m_notifier->setEnabled(true);
        m_deadline->start(timeout);
        co_await answered;
    }
    // Tested before m_complete, so an interrupt that arrives after the last byte but before this
    // coroutine resumes still wins over the frame.
    if (m_interrupted)
        co_return Received{std::nullopt, true};
    if (!m_complete)
        co_return Received{};
    // Resets the progress for the next frame; with m_lengthRead left at 4, its length bytes would
    // be taken as content.
    m_complete = false;
    m_lengthRead = 0;
    m_frameRead = 0;
    std::optional<crypto::SecretBytes> frame = std::exchange(m_frame, std::nullopt);
    co_return Received{std::move(frame), false};
}

QCoro::Task<std::optional<QJsonObject>> AgentConnection::receiveJson(std::chrono::milliseconds timeout)
{
    QCoro::Task<Received> receiving = receive(timeout);
    const Received received = co_await receiving;
    if (!received.frame)
        co_return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(received.frame->view().toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        co_return std::nullopt;
    co_return document.object();
}

void AgentConnection::interrupt()
{
    m_interrupted = true;
    endWait();
}

void AgentConnection::endWait()
{
    m_notifier->setEnabled(false);
    m_deadline->stop();
    if (!m_waiting)
        return;
    // The waiting coroutine resumes on a later turn of the event loop, never inside this call.
    m_waiting->finish();
    m_waiting.reset();
}

qsizetype AgentConnection::take(unsigned char* into, qsizetype wanted)
{
    ssize_t got = -1;
    do
        got = ::recv(m_channel.fd(), into, size_t(wanted), MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return 0;
    // Zero from recv means that the client closed its side, so it ends the connection just like an
    // error. Callers must therefore ask for at least one byte.
    if (got <= 0) {
        m_ended = true;
        return 0;
    }
    return qsizetype(got);
}

void AgentConnection::readAvailable()
{
    // Never more than the frame being read, so nothing of the next one is taken before it is asked for.
    if (m_lengthRead < 4) {
        // The length itself may arrive in parts: after 1 byte the next wake-up asks for the other
        // 3. Once all 4 are in, later wake-ups skip this block and go on with the content.
        m_lengthRead += take(m_length + m_lengthRead, 4 - m_lengthRead);
        if (m_lengthRead < 4) {
            if (m_ended)
                endWait();
            return;
        }
        const quint32 size = qFromBigEndian<quint32>(m_length);
        // Checked before the buffer is allocated, so a client's length cannot demand more than
        // kMaxFrameBytes.
        if (size > quint32(AgentChannel::kMaxFrameBytes)) {
            m_ended = true;
            endWait();
            return;
        }
        m_frame.emplace(qsizetype(size));
        m_frameRead = 0;
    }
    // A frame of length 0 has nothing to read; calling take() for it would look like a closed
    // socket. It counts as complete just below.
    if (m_frameRead < m_frame->size())
        m_frameRead += take(m_frame->data() + m_frameRead, m_frame->size() - m_frameRead);
    if (m_ended) {
        m_frame.reset();
        endWait();
    } else if (m_frameRead == m_frame->size()) {
        m_complete = true;
        endWait();
    }
}

} // namespace tamrel::cli

#include "moc_AgentConnection.cpp"
