#include "host/SingleInstance.h"

#include "host/AppConfig.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace tamrel::host {
namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");
constexpr int kHandOverTimeoutMs = 1000;

// Hands over to a running instance; true when one took the request.
bool handOver(const QString& name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kHandOverTimeoutMs))
        return false;
    socket.write(kShowRequest);
    const bool sent = socket.waitForBytesWritten(kHandOverTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kHandOverTimeoutMs);
    return sent;
}

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), m_name(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName()
{
    const QString socket = QStringLiteral("%1-%2").arg(AppConfig::identifier()).arg(::getuid());
    // The runtime folder is private to the user; without one, Qt uses the shared temporary folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() || !QDir(runtime).exists() ? socket : QDir(runtime).filePath(socket);
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_server)
        return Claim::Running;
    if (handOver(m_name))
        return Claim::HandedOver;

    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_name)) {
        // Nobody answered, so a socket file left by a crashed instance is in the way.
        if (server->serverError() != QAbstractSocket::AddressInUseError || !QLocalServer::removeServer(m_name) ||
            !server->listen(m_name)) {
            delete server;
            return Claim::Failed;
        }
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return Claim::Running;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto readRequest = [this, socket] {
            // Anything other than the request (a stray client of the same user) is dropped unanswered.
            if (socket->bytesAvailable() < kShowRequest.size())
                return;
            const bool request = socket->read(kShowRequest.size()) == kShowRequest;
            socket->disconnectFromServer();
            if (request)
                Q_EMIT activated();
        };
        connect(socket, &QLocalSocket::readyRead, this, readRequest);
        // The request may have arrived before the connection was taken.
        readRequest();
    }
}

} // namespace tamrel::host

#include "moc_SingleInstance.cpp"
