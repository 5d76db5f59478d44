#pragma once

#include "server/ApiReply.h"
#include "server/ApiRequest.h"
#include "server/ServerConfig.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tamrel::server {

class AccountRecords;
class Accounts;
class Clock;
class Database;
class DeviceSessions;
class FaultInjector;
class HelloService;
class ItemService;
class LoginService;
class Outbox;
class PinService;
class RateLimiter;
class SharingService;
class TestHooks;

// Maps each method and path of the API to its handler and turns the outcome into an envelope. Each
// request runs in one transaction, committed for refusals too, so that counted failures (wrong PINs,
// spent codes) stick. Main thread only.
class ApiRouter
{
public:
    ApiRouter(Database& database, Clock& clock, const ServerConfig& config);
    ~ApiRouter();
    ApiRouter(const ApiRouter&) = delete;
    ApiRouter& operator=(const ApiRouter&) = delete;

    // Never throws: an unexpected failure answers 500 "internal" and changes nothing.
    ApiReply handle(const ApiRequest& request);
    // For a request whose body has not been read: the answer when it is refused already, that is, its
    // route needs a session and the bearer token opens none (401 "unauthorized", as the handler would
    // answer). nullopt lets it through. Changes nothing; never throws.
    std::optional<ApiReply> refusalBeforeBody(const ApiRequest& head);
    // Armed through the test hooks; empty and unused otherwise.
    FaultInjector& faults() { return *m_faults; }

private:
    // `params` holds the path segments matched by "*" in the pattern, in order.
    using Handler = std::function<QJsonValue(const ApiRequest& request, const QStringList& params)>;
    using RawHandler = std::function<ApiReply(const ApiRequest& request, const QStringList& params)>;
    struct Route
    {
        QString method;
        QStringList pattern;
        RawHandler handler;
        bool needsSession = false; // the handler starts by authenticating the bearer token
    };

    void add(const QString& method, const QString& pattern, Handler handler);
    // A route whose handler authenticates the bearer token before it reads the body.
    void addSession(const QString& method, const QString& pattern, Handler handler);
    void addRaw(const QString& method, const QString& pattern, RawHandler handler);
    // The route that answers `request`, with its "*" segments in `params`; null when none does.
    const Route* routeFor(const ApiRequest& request, QStringList& params, bool& pathKnown) const;
    void addSessionRoutes();
    void addVaultRoutes();
    void addUpdateRoutes();
    ApiReply dispatch(const ApiRequest& request);
    ApiReply serveFile(const QString& path, const QByteArray& contentType) const;

    Database& m_database;
    Clock& m_clock;
    ServerConfig m_config;
    std::unique_ptr<Accounts> m_accounts;
    std::unique_ptr<DeviceSessions> m_devices;
    std::unique_ptr<RateLimiter> m_limiter;
    std::unique_ptr<Outbox> m_outbox;
    std::unique_ptr<PinService> m_pins;
    std::unique_ptr<HelloService> m_hello;
    std::unique_ptr<LoginService> m_login;
    std::unique_ptr<ItemService> m_items;
    std::unique_ptr<AccountRecords> m_records;
    std::unique_ptr<SharingService> m_sharing;
    std::unique_ptr<FaultInjector> m_faults;
    std::unique_ptr<TestHooks> m_testHooks;
    QList<Route> m_routes;
};

} // namespace tamrel::server
