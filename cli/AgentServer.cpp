#include "cli/AgentServer.h"

#include "cli/AgentPlace.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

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
}

qint64 AgentServer::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentMSecsSinceEpoch();
}

void AgentServer::start()
{
    m_lastUse = now();
    m_notifier = new QSocketNotifier(m_listening, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &AgentServer::acceptOne);
    m_idleCheck = new QTimer(this);
    m_idleCheck->setInterval(m_options.checkInterval);
    connect(m_idleCheck, &QTimer::timeout, this, &AgentServer::checkIdle);
    m_idleCheck->start();
}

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
    Q_EMIT stopped(reason);
    if (!m_busy)
        Q_EMIT finished();
}

void AgentServer::checkIdle()
{
    if (!m_busy && now() - m_lastUse >= m_options.idleMs)
        stop(QStringLiteral("idle"));
}

void AgentServer::acceptOne()
{
    const int fd = ::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    auto channel = std::make_shared<AgentChannel>(fd);
    // The folder is private already; this also holds should its permissions ever be loosened.
    if (!peerIsSameUser(fd, m_options.user))
        return;
    std::optional<QJsonObject> request = channel->receive(m_options.requestTimeout);
    if (!request)
        return;
    const QString type = request->value(QStringLiteral("type")).toString();
    if (type == QStringLiteral("hello")) {
        channel->send(QJsonObject{{QStringLiteral("type"), QStringLiteral("hello")}});
        return;
    }
    if (type == QStringLiteral("lock")) {
        stop(QStringLiteral("lock"));
        // Answered once the vault is locked and the socket gone, so the caller can say so.
        channel->send(QJsonObject{{QStringLiteral("type"), QStringLiteral("locked")}});
        return;
    }
    if (type != QStringLiteral("front"))
        return;
    // One request at a time: the others wait in the listening queue.
    m_busy = true;
    m_notifier->setEnabled(false);
    m_lastUse = now();
    serve(std::move(channel), std::move(*request));
}

QCoro::Task<> AgentServer::serve(std::shared_ptr<AgentChannel> channel, QJsonObject request)
{
    // The server outlives the requests it serves: the process ends only on `finished`.
    QCoro::Task<QByteArray> running = m_handler(std::move(request), *channel);
    const QByteArray reply = co_await running;
    channel->sendBytes(reply);
    channel.reset();
    m_busy = false;
    m_lastUse = now();
    if (m_stopping) {
        Q_EMIT finished();
        co_return;
    }
    m_notifier->setEnabled(true);
}

} // namespace tamrel::cli

#include "moc_AgentServer.cpp"
