#include "cli/AgentServer.h"

#include "cli/AgentPlace.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tamrel::cli {

AgentServer::AgentServer(int listening, QString socketPath, Handler handler, Options options, QObject* parent)
    : QObject(parent), m_listening(listening), m_socketPath(std::move(socketPath)), m_handler(std::move(handler)),
      m_options(std::move(options))
{}

AgentServer::~AgentServer()
{
    closeListening();
    // Their requests end without reaching this server again.
    for (AgentConnection* client : m_clients)
        client->interrupt();
}

qint64 AgentServer::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentMSecsSinceEpoch();
}

void AgentServer::start()
{
    m_lastUse = now();
    ::fcntl(m_listening, F_SETFL, ::fcntl(m_listening, F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(m_listening, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &AgentServer::acceptAll);
    m_idleCheck = new QTimer(this);
    m_idleCheck->setInterval(m_options.checkInterval);
    connect(m_idleCheck, &QTimer::timeout, this, &AgentServer::checkIdle);
    m_idleCheck->start();
}

// The notifier goes quiet before its descriptor is closed, so it never watches a dead or reused
// number. Setting m_listening to -1 makes a second call, such as the destructor's after stop,
// return before it could remove a file that a newer agent has since put at the same path.
void AgentServer::closeListening()
{
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (m_listening < 0)
        return;
    ::close(m_listening);
    m_listening = -1;
    QFile::remove(m_socketPath);
}

void AgentServer::stop(const QString& reason)
{
    if (m_stopping)
        return;
    m_stopping = true;
    closeListening();
    if (m_idleCheck)
        m_idleCheck->stop();
    // The vault is locked first, so a command whose question is cut short finds it locked.
    Q_EMIT stopped(reason);
    for (AgentConnection* client : m_clients)
        client->interrupt();
    if (m_running.empty())
        Q_EMIT finished();
}

void AgentServer::checkIdle()
{
    // A command at work is use; one that only waits for its person to answer is not.
    for (AgentConnection* client : m_running) {
        if (!client->isWaiting())
            return;
    }
    if (now() - m_lastUse >= m_options.idleMs)
        stop(QStringLiteral("idle"));
}

void AgentServer::acceptAll()
{
    // The listening socket does not block: every connection waiting in its queue is taken now.
    for (;;) {
        const int fd = ::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        auto client = std::make_shared<AgentConnection>(fd);
        // The folder is private already; this also holds should its permissions ever be loosened.
        if (!peerIsSameUser(fd, m_options.user))
            continue;
        serve(std::move(client));
    }
}

QCoro::Task<> AgentServer::serve(std::shared_ptr<AgentConnection> client)
{
    // A server destroyed while this waited (at exit, or a test's) is not touched again.
    const QPointer<AgentServer> alive(this);
    m_clients.insert(client.get());
    const auto forget = qScopeGuard([this, &alive, raw = client.get()] {
        if (alive)
            m_clients.erase(raw);
    });
    QCoro::Task<std::optional<QJsonObject>> receiving = client->receiveJson(m_options.requestTimeout);
    std::optional<QJsonObject> request = co_await receiving;
    if (!alive || !request || m_stopping)
        co_return;
    const QString type = request->value(QStringLiteral("type")).toString();
    if (type == QStringLiteral("hello")) {
        client->channel().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("hello")}});
        co_return;
    }
    if (type == QStringLiteral("lock")) {
        stop(QStringLiteral("lock"));
        // Answered once the vault is locked and the socket gone, so the caller can say so.
        client->channel().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("locked")}});
        co_return;
    }
    if (type != QStringLiteral("front"))
        co_return;
    m_running.insert(client.get());
    m_lastUse = now();
    QCoro::Task<QByteArray> running = m_handler(std::move(*request), *client);
    const QByteArray reply = co_await running;
    client->channel().sendBytes(reply);
    if (!alive)
        co_return;
    m_running.erase(client.get());
    m_lastUse = now();
    if (m_stopping && m_running.empty())
        Q_EMIT finished();
}

} // namespace tamrel::cli

#include "moc_AgentServer.cpp"
