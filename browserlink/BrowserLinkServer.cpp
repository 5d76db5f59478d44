/*
 * Listens on the browser socket and gives each connection from the same user its own
 * BrowserConnection. start() must succeed before anything is accepted, and it returns an error
 * text or nothing. Connections then look after themselves, with this object as their parent.
 */
#include "browserlink/BrowserLinkServer.h"

#include "browserlink/BrowserConnection.h"
#include "localsocket/SocketPlace.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace tamrel::browserlink {

QString BrowserLinkServer::folderName()
{
    return QStringLiteral("com.tamrel.desktop");
}

QString BrowserLinkServer::socketName()
{
    return QStringLiteral("browser.sock");
}

BrowserLinkServer::BrowserLinkServer(BrowserCalls& calls, EnginePort& engine, uid_t user, QObject* parent)
    : QObject(parent), m_calls(calls), m_engine(engine), m_user(user)
{}

BrowserLinkServer::~BrowserLinkServer()
{
    // Set only by a successful start, so a failed one never removes a socket file it does not own.
    if (m_server) {
        m_server->close();
        ::unlink(QFile::encodeName(m_path).constData());
    }
}

std::optional<QString> BrowserLinkServer::start(const QString& runtimeDir)
{
    std::variant<localsocket::SocketPlace, QString> place =
        localsocket::socketPlace(runtimeDir, folderName(), socketName());
    if (const auto* error = std::get_if<QString>(&place))
        return *error;
    const QString path = std::get<localsocket::SocketPlace>(place).socket;
    std::variant<int, QString> listening = localsocket::listenAt(path);
    if (const auto* error = std::get_if<QString>(&listening))
        return *error;
    auto* server = new QLocalServer(this);
    // The server takes over a descriptor that is already listening; if it refuses, the descriptor
    // is still ours to close.
    if (!server->listen(qintptr(std::get<int>(listening)))) {
        ::close(std::get<int>(listening));
        delete server;
        return QStringLiteral("cannot serve %1").arg(path);
    }
    m_server = server;
    m_path = path;
    connect(m_server, &QLocalServer::newConnection, this, &BrowserLinkServer::accept);
    return std::nullopt;
}

void BrowserLinkServer::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Another user's process has no business here, whatever the folder's modes let through.
        if (!localsocket::peerIsSameUser(int(socket->socketDescriptor()), m_user)) {
            // Dropped before a byte is read or answered.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Takes over the socket and deletes itself on disconnection, so no pointer is kept.
        new BrowserConnection(socket, m_calls, m_engine, this);
    }
}

} // namespace tamrel::browserlink
