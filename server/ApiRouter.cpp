/*
 * Answers API requests by walking a list of routes that the constructor fills once. handle calls
 * dispatch, which picks the route, opens a transaction, runs the handler and turns its result or
 * its ApiError into a reply. The handlers are thin: they check the client kind where the path
 * names one, authenticate the token where a session is needed, and leave the work to a service.
 * refusalBeforeBody uses the same list to turn a request away before its body is read. Routes are
 * tried in the order they were added, which matters where two patterns match one path.
 */
#include "server/ApiRouter.h"

#include "server/AccountRecords.h"
#include "server/Accounts.h"
#include "server/ApiError.h"
#include "server/Clock.h"
#include "server/Database.h"
#include "server/DeviceSessions.h"
#include "server/FaultInjector.h"
#include "server/HelloService.h"
#include "server/ItemService.h"
#include "server/JsonFields.h"
#include "server/LoginService.h"
#include "server/Outbox.h"
#include "server/PinService.h"
#include "server/RateLimiter.h"
#include "server/SharingService.h"
#include "server/TestHooks.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace tamrel::server {
namespace {

Q_LOGGING_CATEGORY(lcRouter, "tamrel.server")

const QString kGet = QStringLiteral("GET");
const QString kPost = QStringLiteral("POST");
const QString kPut = QStringLiteral("PUT");
const QString kDelete = QStringLiteral("DELETE");

// The client kind named by the session base path ("/api/desktop" …) gives the token's kind letter.
QChar clientKind(const QString& segment)
{
    if (segment == QStringLiteral("desktop"))
        return u'd';
    if (segment == QStringLiteral("mobile"))
        return u'm';
    if (segment == QStringLiteral("web"))
        return u'w';
    // An unknown kind is a 404, as if the path did not exist. Several handlers call this just for
    // that throw and drop the letter.
    throw ApiError::notFound();
}

bool matches(const QStringList& pattern, const QStringList& segments, QStringList& params)
{
    if (pattern.size() != segments.size())
        return false;
    params.clear();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern.at(i) == QStringLiteral("*"))
            params.append(segments.at(i));
        else if (pattern.at(i) != segments.at(i))
            return false;
    }
    return true;
}

} // namespace

// Members are built in the order the header declares them, and several services take references to
// earlier ones: m_login needs m_accounts, m_devices, m_pins, m_limiter and m_outbox. Moving a
// declaration there can make a service dereference a pointer that is not built yet. database and
// clock are kept by reference and must outlive the router; config is copied.
ApiRouter::ApiRouter(Database& database, Clock& clock, const ServerConfig& config)
    : m_database(database), m_clock(clock), m_config(config), m_accounts(std::make_unique<Accounts>(database)),
      m_devices(std::make_unique<DeviceSessions>(database, clock, config.deviceLimit)),
      m_limiter(std::make_unique<RateLimiter>(clock, config.loginAttempts, config.loginWindowMs)),
      m_outbox(std::make_unique<Outbox>(config.dataDir)), m_pins(std::make_unique<PinService>(database, *m_accounts)),
      m_hello(std::make_unique<HelloService>(database, *m_accounts)),
      m_login(std::make_unique<LoginService>(database, clock, *m_accounts, *m_devices, *m_pins, *m_limiter, *m_outbox)),
      m_items(std::make_unique<ItemService>(
          database, clock, ItemService::Limits{config.pageSize, config.itemLimit, config.tombstoneLimit})),
      m_records(std::make_unique<AccountRecords>(database, *m_accounts)),
      m_sharing(std::make_unique<SharingService>(database, clock, *m_accounts)),
      m_faults(std::make_unique<FaultInjector>())
{
    addSessionRoutes();
    addVaultRoutes();
    addUpdateRoutes();
    // The hooks are added last, so a built-in route wins if both match a method and path. Without
    // config.testHooks no hook route exists.
    if (config.testHooks) {
        m_testHooks = std::make_unique<TestHooks>(clock, *m_faults, *m_items, *m_accounts);
        for (const TestHooks::Hook& hook : m_testHooks->hooks())
            add(hook.method, hook.pattern, hook.handler);
    }
}

// Defined here because the header only forward-declares the services, and unique_ptr needs the
// complete types to delete them.
ApiRouter::~ApiRouter() = default;

void ApiRouter::add(const QString& method, const QString& pattern, Handler handler)
{
    // The lambda takes over the handler. An ApiError thrown inside passes straight through to
    // dispatch, which makes the failure reply.
    addRaw(method, pattern, [handler = std::move(handler)](const ApiRequest& request, const QStringList& params) {
        return ApiReply::ok(handler(request, params));
    });
}

void ApiRouter::addSession(const QString& method, const QString& pattern, Handler handler)
{
    add(method, pattern, std::move(handler));
    // add has just appended the route, so last() is that one. The flag authenticates nothing:
    // refusalBeforeBody reads it, and the handler must still call authenticate itself.
    m_routes.last().needsSession = true;
}

void ApiRouter::addRaw(const QString& method, const QString& pattern, RawHandler handler)
{
    m_routes.append({method, pattern.split(u'/', Qt::SkipEmptyParts), std::move(handler)});
}

void ApiRouter::addSessionRoutes()
{
    // The session endpoints live under each client's base path, /api/desktop on the desktop.
    add(kPost, QStringLiteral("api/*/prelogin"), [this](const ApiRequest& r, const QStringList& p) {
        // Called for its throw alone: an unknown kind such as /api/tablet/prelogin answers 404
        // before the body is parsed.
        clientKind(p.at(0));
        return m_login->prelogin(JsonFields::parse(r.body));
    });
    add(kPost, QStringLiteral("api/*/login"), [this](const ApiRequest& r, const QStringList& p) {
        return m_login->login(JsonFields::parse(r.body), clientKind(p.at(0)));
    });
    add(kPost, QStringLiteral("api/*/login/2fa"), [this](const ApiRequest& r, const QStringList& p) {
        return m_login->secondFactor(JsonFields::parse(r.body), clientKind(p.at(0)));
    });
    add(kPost, QStringLiteral("api/*/login/2fa/email"), [this](const ApiRequest& r, const QStringList& p) {
        clientKind(p.at(0));
        return m_login->sendEmailCode(JsonFields::parse(r.body));
    });
    // Added without the session flag, so a logout with an unknown token is not screened early and
    // reaches m_login.
    add(kPost, QStringLiteral("api/*/logout"), [this](const ApiRequest& r, const QStringList& p) {
        clientKind(p.at(0));
        return m_login->logout(r.bearerToken);
    });
    // The kind is checked before the token, so an unknown kind answers 404 even when the token
    // opens no session; refusalBeforeBody keeps the same order.
    addSession(kGet, QStringLiteral("api/*/shared"), [this](const ApiRequest& r, const QStringList& p) {
        clientKind(p.at(0));
        return m_sharing->shared(m_devices->authenticate(r.bearerToken));
    });
    addSession(kPost, QStringLiteral("api/*/hello/setup"), [this](const ApiRequest& r, const QStringList& p) {
        clientKind(p.at(0));
        return m_hello->setup(m_devices->authenticate(r.bearerToken), JsonFields::parse(r.body));
    });
    addSession(kPost, QStringLiteral("api/*/hello/unlock"), [this](const ApiRequest& r, const QStringList& p) {
        clientKind(p.at(0));
        return m_hello->unlock(m_devices->authenticate(r.bearerToken));
    });
    addSession(kDelete, QStringLiteral("api/*/hello"), [this](const ApiRequest& r, const QStringList& p) {
        clientKind(p.at(0));
        return m_hello->disable(m_devices->authenticate(r.bearerToken));
    });
    // The PIN paths name no client kind. Their second segment is a literal, so refusalBeforeBody
    // skips the kind check for them.
    addSession(kPost, QStringLiteral("api/pin/setup"), [this](const ApiRequest& r, const QStringList&) {
        return m_pins->setup(m_devices->authenticate(r.bearerToken), JsonFields::parse(r.body));
    });
    addSession(kPost, QStringLiteral("api/pin/unlock"), [this](const ApiRequest& r, const QStringList&) {
        return m_pins->unlock(m_devices->authenticate(r.bearerToken), JsonFields::parse(r.body));
    });
    addSession(kDelete, QStringLiteral("api/pin"), [this](const ApiRequest& r, const QStringList&) {
        return m_pins->disable(m_devices->authenticate(r.bearerToken));
    });
}

void ApiRouter::addVaultRoutes()
{
    addSession(kGet, QStringLiteral("api/auth/vault-key"), [this](const ApiRequest& r, const QStringList&) {
        return m_records->vaultKey(m_devices->authenticate(r.bearerToken));
    });
    addSession(kGet, QStringLiteral("api/account/auto-save"), [this](const ApiRequest& r, const QStringList&) {
        return m_records->autoSave(m_devices->authenticate(r.bearerToken));
    });
    addSession(kPost, QStringLiteral("api/account/auto-save"), [this](const ApiRequest& r, const QStringList&) {
        return m_records->setAutoSave(m_devices->authenticate(r.bearerToken), JsonFields::parse(r.body));
    });
    addSession(kGet, QStringLiteral("api/vault/items"), [this](const ApiRequest& r, const QStringList&) {
        return m_items->items(m_devices->authenticate(r.bearerToken));
    });
    addSession(kGet, QStringLiteral("api/vault/sync"), [this](const ApiRequest& r, const QStringList&) {
        return m_items->sync(m_devices->authenticate(r.bearerToken), r.query);
    });
    addSession(kPut, QStringLiteral("api/vault/items/*"), [this](const ApiRequest& r, const QStringList& p) {
        return m_items->put(m_devices->authenticate(r.bearerToken), p.at(0), JsonFields::parse(r.body));
    });
    addSession(kDelete, QStringLiteral("api/vault/items/*"), [this](const ApiRequest& r, const QStringList& p) {
        return m_items->remove(m_devices->authenticate(r.bearerToken), p.at(0), r.query);
    });
    addSession(kGet, QStringLiteral("api/vault/folders"), [this](const ApiRequest& r, const QStringList&) {
        return m_records->folders(m_devices->authenticate(r.bearerToken));
    });
    addSession(kPut, QStringLiteral("api/vault/folders"), [this](const ApiRequest& r, const QStringList&) {
        return m_records->putFolders(m_devices->authenticate(r.bearerToken), JsonFields::parse(r.body));
    });
    // Two wildcards fill params from left to right: /api/collections/c1/items/i7 gives c1 in
    // p.at(0) and i7 in p.at(1).
    addSession(kPut, QStringLiteral("api/collections/*/items/*"), [this](const ApiRequest& r, const QStringList& p) {
        return m_sharing->putItem(m_devices->authenticate(r.bearerToken), p.at(0), p.at(1), JsonFields::parse(r.body));
    });
    addSession(kDelete, QStringLiteral("api/collections/*/items/*"), [this](const ApiRequest& r, const QStringList& p) {
        return m_sharing->deleteItem(m_devices->authenticate(r.bearerToken), p.at(0), p.at(1), r.query);
    });
}

void ApiRouter::addUpdateRoutes()
{
    addRaw(kGet, QStringLiteral("desktop/latest.json"), [this](const ApiRequest&, const QStringList&) {
        // manifestFile wins over releaseDir; with only releaseDir set, to /srv/rel, the manifest
        // is /srv/rel/latest.json.
        QString manifest = m_config.manifestFile;
        if (manifest.isEmpty() && !m_config.releaseDir.isEmpty())
            manifest = QDir(m_config.releaseDir).filePath(QStringLiteral("latest.json"));
        // No manifest means no release on offer, which the updater reads from 204.
        if (manifest.isEmpty() || !QFile::exists(manifest))
            return ApiReply::raw(204, {}, {});
        return serveFile(manifest, QByteArrayLiteral("application/json"));
    });
    addRaw(kGet, QStringLiteral("desktop/*"), [this](const ApiRequest&, const QStringList& p) {
        // The segment arrives percent-decoded, so it may contain a slash. The pattern wants a
        // letter or digit first, then at most 127 letters, digits, dots, underscores or hyphens,
        // so ".." and "a/b" answer 404 before a path is built from them.
        static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$"));
        if (m_config.releaseDir.isEmpty() || !plainName.match(p.at(0)).hasMatch())
            throw ApiError::notFound();
        return serveFile(QDir(m_config.releaseDir).filePath(p.at(0)), QByteArrayLiteral("application/octet-stream"));
    });
}

ApiReply ApiRouter::serveFile(const QString& path, const QByteArray& contentType) const
{
    QFile file(path);
    // A file that is missing or cannot be opened is a 404, not a 500.
    if (!file.open(QIODevice::ReadOnly))
        throw ApiError::notFound();
    return ApiReply::raw(200, file.readAll(), contentType);
}

const ApiRouter::Route* ApiRouter::routeFor(const ApiRequest& request, QStringList& params, bool& pathKnown) const
{
    pathKnown = false;
    for (const Route& route : m_routes) {
        if (!matches(route.pattern, request.segments, params))
            continue;
        // Set before the method is compared, so a GET on /api/pin/setup ends with null but
        // pathKnown true, and dispatch answers 405 instead of 404. The loop goes on after a wrong
        // method because a later route may have the same path, as with GET and POST of
        // api/account/auto-save.
        pathKnown = true;
        if (route.method == request.method)
            return &route;
    }
    return nullptr;
}

std::optional<ApiReply> ApiRouter::refusalBeforeBody(const ApiRequest& head)
{
    try {
        QStringList params;
        bool pathKnown = false;
        const Route* route = routeFor(head, params, pathKnown);
        // Unknown paths, wrong methods and routes without a session are left to dispatch.
        if (!route || !route->needsSession)
            return std::nullopt;
        // Under a client's base path the handler answers an unknown client kind first.
        if (route->pattern.value(1) == QStringLiteral("*"))
            clientKind(params.at(0));
        if (!m_devices->knows(head.bearerToken))
            return ApiReply::failure(ApiError::unauthorized());
    } catch (const ApiError&) {
    } catch (const std::exception& error) {
        qCWarning(lcRouter) << "cannot screen" << head.method << head.path << ":" << error.what();
    }
    // Reached when the token is known, the client kind is unknown or the check itself failed. The
    // request then goes on, and handle gives the final answer.
    return std::nullopt;
}

ApiReply ApiRouter::dispatch(const ApiRequest& request)
{
    QStringList params;
    bool pathKnown = false;
    if (const Route* route = routeFor(request, params, pathKnown)) {
        // Opened only for a matched route; the 405 and 404 answers below need no transaction.
        Transaction transaction(m_database);
        ApiReply reply;
        try {
            reply = route->handler(request, params);
        } catch (const ApiError& error) {
            reply = ApiReply::failure(error);
        }
        // An ApiError has become a reply by now and is committed like a success. Any other
        // exception leaves before this line, so the commit is skipped and handle answers 500.
        transaction.commit();
        return reply;
    }
    if (pathKnown)
        return ApiReply::failure(ApiError(405, QStringLiteral("method_not_allowed")));
    return ApiReply::failure(ApiError::notFound());
}

ApiReply ApiRouter::handle(const ApiRequest& request)
{
    try {
        return dispatch(request);
    } catch (const std::exception& error) {
        // The details go to the log alone; the client sees just the code "internal".
        qCWarning(lcRouter) << "internal error on" << request.method << request.path << ":" << error.what();
    }
    return ApiReply::failure(ApiError(500, QStringLiteral("internal")));
}

} // namespace tamrel::server
