/*
 * Builds a vault engine over scripted answers and in-memory stores and brings it to a locked,
 * unlocked or offline start. Answers leave one queue in the order they were scripted, so the
 * helpers must queue them in the engine's request order. The unlocked and offline starts both go
 * through the locked one, then run a real unlock with the account's password.
 */
#include "tests/support/EngineFixture.h"

namespace tamrel::test {

QCoro::Task<> DesktopStore::clearSession()
{
    session.reset();
    co_return;
}

const TestAccount& account()
{
    // Built on the first call and then reused, so key records and items made by different helpers
    // belong to the same account.
    static const TestAccount shared;
    return shared;
}

QJsonObject sessionAnswer(const QString& token)
{
    return {{QStringLiteral("token"), token}, {QStringLiteral("deviceId"), kDeviceId}};
}

QJsonObject itemsAnswer(qint64 revision)
{
    const QJsonObject login{{QStringLiteral("name"), QStringLiteral("Bank")},
                            {QStringLiteral("username"), QStringLiteral("amal")}};
    return {{QStringLiteral("items"), QJsonArray{account().serverItem(kItemId, login)}},
            {QStringLiteral("revision"), revision}};
}

QJsonObject sharedAnswer()
{
    return {{QStringLiteral("userId"), QStringLiteral("user-1")},
            {QStringLiteral("keys"), QJsonValue::Null},
            {QStringLiteral("collections"), QJsonArray()}};
}

QJsonObject foldersAnswer(const QJsonValue& record)
{
    return {{QStringLiteral("folders"), record}};
}

QJsonObject autoSaveAnswer()
{
    return {{QStringLiteral("logins"), true}, {QStringLiteral("cards"), false}};
}

crypto::PinBlob pinBlobFor(const QString& deviceId)
{
    return {deviceId, QByteArray(16, 's'), QByteArray(12, 'i'), QByteArray(32, 'c'), QByteArray(16, 't')};
}

Fixture::Fixture(std::shared_ptr<engine::InMemorySecureStore> secureStore) : store(std::move(secureStore)) {}

engine::VaultEngine& Fixture::start()
{
    engine::EngineDependencies dependencies;
    engine::FetchFunction fetch = server.fetch();
    if (wrapFetch)
        fetch = wrapFetch(std::move(fetch));
    dependencies.api = std::make_shared<engine::ApiClient>(kOrigin, std::move(fetch));
    dependencies.store = store;
    dependencies.cache = cache;
    dependencies.folders = folders;
    dependencies.idleMs = idleMs;
    dependencies.apiOrigin = kOrigin;
    // Reads the fixture's clock at each call, so a test moves time by assigning `clock`. The
    // fixture must stay at its address while the engine lives.
    dependencies.now = [this] {
        return clock;
    };
    engine = std::make_unique<engine::VaultEngine>(std::move(dependencies));
    QCoro::waitFor(engine->ready());
    return *engine;
}

void Fixture::scriptOpening(const QJsonObject& items, const QJsonObject& shared, const QJsonObject& folderList)
{
    server.ok(autoSaveAnswer()).ok(items).ok(shared).ok(folderList);
}

void Fixture::scriptSignIn()
{
    // Three answers for the sign-in itself, followed by the four of the opening: seven in all.
    server.ok(account().preloginAnswer()).ok(sessionAnswer()).ok(account().vaultKeyRecord());
    scriptOpening();
}

engine::VaultEngine& Fixture::startLocked()
{
    // Stored before the engine is built, so the session is already there when start() waits for
    // readiness.
    store->session = engine::StoredSession{sessionToken(), account().email, kDeviceId};
    return start();
}

engine::VaultEngine& Fixture::startUnlocked(const QJsonObject& items, const QJsonObject& shared,
                                            const QJsonObject& folderList)
{
    engine::VaultEngine& vault = startLocked();
    // The unlock takes the key record twice before the opening answers. With one copy fewer, each
    // later answer would go to the wrong request.
    server.ok(account().vaultKeyRecord()).ok(account().vaultKeyRecord());
    scriptOpening(items, shared, folderList);
    const engine::EngineResult result = run(vault.unlock(account().password));
    Q_ASSERT(result.status.state == engine::SessionState::Unlocked);
    // Drops the unlock's own requests, so paths() lists what the test causes afterwards.
    server.clearRequests();
    return vault;
}

engine::VaultEngine& Fixture::startOffline(const QJsonArray& items, qint64 revision, const QJsonValue& folderRecord)
{
    // Device id and email match the session that startLocked() stores.
    cache->copy =
        engine::OfflineCopy{kDeviceId, account().email, revision, account().vaultKeyRecord(), items, folderRecord, {}};
    engine::VaultEngine& vault = startLocked();
    // One scripted drop is enough: once the queue is empty, further requests fail the same way.
    server.dropConnection();
    const engine::EngineResult result = run(vault.unlock(account().password));
    Q_ASSERT(result.status.offline);
    server.clearRequests();
    return vault;
}

std::shared_ptr<engine::UnlockedState> Fixture::unlocked() const
{
    // Null in any other state. The returned pointer shares ownership, so holding it keeps the
    // state alive after the engine lets go.
    const auto* state = std::get_if<std::shared_ptr<engine::UnlockedState>>(&engine->state());
    return state ? *state : nullptr;
}

} // namespace tamrel::test
