#pragma once

#include "cli/AgentChannel.h"
#include "crypto/SecretBytes.h"

#include <QObject>
#include <QPromise>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QSocketNotifier;
class QTimer;

namespace tamrel::cli {

// The agent's side of one client's connection. Frames are read as they arrive, from the event loop, so a
// client that is slow to send (or a person slow to answer) holds up no other client, and a lock can end
// the wait at once. Sends block as AgentChannel's do: the client is reading, it asked. Main thread; owns
// the descriptor.
class AgentConnection : public QObject
{
    Q_OBJECT

public:
    struct Received
    {
        // Nothing when the client has gone, the frame is too long or the wait passed its deadline.
        std::optional<crypto::SecretBytes> frame;
        // The wait was ended by interrupt(): the vault is locking.
        bool interrupted = false;
    };

    explicit AgentConnection(int fd, QObject* parent = nullptr);
    ~AgentConnection() override;

    AgentChannel& channel() { return m_channel; }
    // The next frame, waiting at most `timeout`. One wait at a time; keep this object alive until it ends.
    QCoro::Task<Received> receive(std::chrono::milliseconds timeout);
    // The next frame as a JSON object, or nothing (also when interrupted).
    QCoro::Task<std::optional<QJsonObject>> receiveJson(std::chrono::milliseconds timeout);
    bool isWaiting() const { return m_waiting.has_value(); }
    // Ends the current wait and every later one as interrupted.
    void interrupt();

private:
    void readAvailable();
    // Up to `wanted` bytes that are there now; 0 when none are (and m_ended once the client has gone).
    qsizetype take(unsigned char* into, qsizetype wanted);
    void endWait();

    AgentChannel m_channel;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_deadline = nullptr;
    std::optional<QPromise<void>> m_waiting;
    unsigned char m_length[4] = {};
    qsizetype m_lengthRead = 0;
    std::optional<crypto::SecretBytes> m_frame;
    qsizetype m_frameRead = 0;
    bool m_complete = false;
    bool m_ended = false;
    bool m_interrupted = false;
};

} // namespace tamrel::cli
