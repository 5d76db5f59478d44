#pragma once

#include "server/ApiReply.h"
#include "server/ServerConfig.h"

#include <QAbstractHttpServer>
#include <QString>

#include <memory>
#include <optional>

class QHttpServerRequest;
class QTcpSocket;

namespace tamrel::server {

class ApiRouter;
class Clock;
class Database;
struct ApiRequest;
struct RequestHead;

// The development server: HTTPS with a certificate from the development CA, the API on SQLite, and the
// test hooks when asked for on loopback. Request bodies over the configured limit, and bodies sent to
// routes that need a session without a valid token, are refused before they are read. Lives on the thread that runs its
// event loop.
class DevServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    // Opens the data directory and database; throws std::runtime_error (a database or certificate error,
    // or test hooks requested on an address other than loopback).
    explicit DevServer(ServerConfig config, QObject* parent = nullptr);
    ~DevServer() override;

    // Loads or issues the certificate and listens; returns the bound port. Throws std::runtime_error.
    quint16 start();
    // "https://127.0.0.1:<port>" (the host as bound; "localhost" names the same certificate).
    QString origin() const;
    const ServerConfig& config() const { return m_config; }
    // For provisioning in the same process (tests); not while a request is being handled.
    Database& database() { return *m_database; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    // Requests refused on their head alone: bodies over the configured limit, and routes that need a
    // session called without a valid token. Their bodies are never read.
    std::optional<ApiReply> refusalBeforeBody(const RequestHead& head);

    ServerConfig m_config;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<ApiRouter> m_router;
    quint16 m_port = 0;
};

} // namespace tamrel::server
