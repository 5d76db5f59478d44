#pragma once

#include "cli/AgentConnection.h"
#include "engine/EngineDependencies.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;

namespace tamrel::cli {

// The agent's listening side: accepts connections on its Unix socket from processes of `user` only and
// serves them side by side on the event loop, each with its own deadlines: it hands each "front" request (a
// command line from the tamrel-cli front) to the handler, and answers "hello" and "lock" itself. A lock
// never waits for a request: it ends every wait for a client's frame at once. Stops itself after `idleMs`
// without a request (the same idle time as the application's); a request waiting for its person's answer
// does not count as use. Main thread.
class AgentServer : public QObject
{
    Q_OBJECT

public:
    // Runs one request; `client` reaches the client while it runs, to send it output and ask it for input
    // (whose wait ends as interrupted once the server stops). Answers the final frame, which the server
    // sends. Requests run side by side.
    using Handler = std::function<QCoro::Task<QByteArray>(QJsonObject request, AgentConnection& client)>;

    struct Options
    {
        uid_t user = 0;
        qint64 idleMs = engine::kIdleLockMs;
        std::chrono::milliseconds checkInterval{5000};
        // Milliseconds since the epoch; the system clock when empty.
        std::function<qint64()> clock;
        // How long a client may take to send its request, and to answer a question (a person typing).
        std::chrono::milliseconds requestTimeout{5000};
    };

    // Takes the listening descriptor `listening` (bound at `socketPath`).
    AgentServer(int listening, QString socketPath, Handler handler, Options options, QObject* parent = nullptr);
    // Closes the socket and removes its file.
    ~AgentServer() override;

    void start();
    // Stops serving at once: no new connection is taken and the socket file is removed. `stopped` is
    // emitted now, then every wait for a client ends; `finished` once no request is running any more (at
    // once when none is).
    void stop(const QString& reason);
    bool isStopping() const { return m_stopping; }

Q_SIGNALS:
    // Lock the vault now: the agent is stopping ("lock", "idle", "sleep", "os-lock", …).
    void stopped(const QString& reason);
    void finished();

private:
    void acceptAll();
    QCoro::Task<> serve(std::shared_ptr<AgentConnection> client);
    void closeListening();
    void checkIdle();
    qint64 now() const;
    void requestEnded();

    int m_listening = -1;
    QString m_socketPath;
    Handler m_handler;
    Options m_options;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_idleCheck = nullptr;
    qint64 m_lastUse = 0;
    // Every open connection, and those whose request is running.
    std::set<AgentConnection*> m_clients;
    std::set<AgentConnection*> m_running;
    bool m_stopping = false;
};

} // namespace tamrel::cli
