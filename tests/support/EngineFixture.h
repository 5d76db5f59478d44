#pragma once

// A vault engine over a scripted server, an in-memory secure store and an in-memory offline copy, with
// the answers that opening a vault asks for. Shared by the engine's test programs.

#include "engine/ApiClient.h"
#include "engine/InMemorySecureStore.h"
#include "engine/VaultEngine.h"

#include "tests/support/InMemoryOfflineCopy.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestAccount.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <openssl/crypto.h>

#include <functional>
#include <memory>

namespace tamrel::test {

// Test processes skip OpenSSL's clean-up at exit. It deletes the per-thread key while threads of the pool
// (key derivation, item decryption) may still be ending, which strands their error state and makes the leak
// check at exit fail at random. Evaluated before main, ahead of any other use of OpenSSL.
inline const bool kOpenSslWithoutExitCleanup = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

const QString kOrigin = QStringLiteral("https://vault.test");
const QString kDeviceId = QStringLiteral("5f0c7d7e-8a9b-4c3d-9e1f-2a3b4c5d6e7f");
const QString kItemId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
constexpr qint64 kStart = 1765843200000;

// The desktop store: it can drop the session alone, so the PIN record outlives a sign-out.
class DesktopStore : public engine::InMemorySecureStore
{
public:
    bool offersClearSession() const override { return true; }
    QCoro::Task<> clearSession() override
    {
        session.reset();
        co_return;
    }
};

inline const TestAccount& account()
{
    static const TestAccount shared;
    return shared;
}

inline QJsonObject sessionAnswer(const QString& token = sessionToken())
{
    return {{QStringLiteral("token"), token}, {QStringLiteral("deviceId"), kDeviceId}};
}

inline QJsonObject itemsAnswer(qint64 revision = 7)
{
    const QJsonObject login{{QStringLiteral("name"), QStringLiteral("Bank")},
                            {QStringLiteral("username"), QStringLiteral("amal")}};
    return {{QStringLiteral("items"), QJsonArray{account().serverItem(kItemId, login)}},
            {QStringLiteral("revision"), revision}};
}

inline QJsonObject sharedAnswer()
{
    return {{QStringLiteral("userId"), QStringLiteral("user-1")},
            {QStringLiteral("keys"), QJsonValue::Null},
            {QStringLiteral("collections"), QJsonArray()}};
}

inline QJsonObject foldersAnswer(const QJsonValue& record = QJsonValue::Null)
{
    return {{QStringLiteral("folders"), record}};
}

inline QJsonObject autoSaveAnswer()
{
    return {{QStringLiteral("logins"), true}, {QStringLiteral("cards"), false}};
}

inline crypto::PinBlob pinBlobFor(const QString& deviceId)
{
    return {deviceId, QByteArray(16, 's'), QByteArray(12, 'i'), QByteArray(32, 'c'), QByteArray(16, 't')};
}

template <typename T> T run(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

struct Fixture
{
    ScriptedServer server;
    std::shared_ptr<engine::InMemorySecureStore> store;
    std::shared_ptr<InMemoryOfflineCopy> cache = std::make_shared<InMemoryOfflineCopy>();
    qint64 clock = kStart;
    bool folders = true; // whether the engine uses the section list
    // Set before start() to put something between the engine and the scripted server.
    std::function<engine::FetchFunction(engine::FetchFunction)> wrapFetch;
    std::unique_ptr<engine::VaultEngine> engine;

    explicit Fixture(std::shared_ptr<engine::InMemorySecureStore> secureStore = std::make_shared<DesktopStore>())
        : store(std::move(secureStore))
    {}

    engine::VaultEngine& start()
    {
        engine::EngineDependencies dependencies;
        engine::FetchFunction fetch = server.fetch();
        if (wrapFetch)
            fetch = wrapFetch(std::move(fetch));
        dependencies.api = std::make_shared<engine::ApiClient>(kOrigin, std::move(fetch));
        dependencies.store = store;
        dependencies.cache = cache;
        dependencies.folders = folders;
        dependencies.apiOrigin = kOrigin;
        dependencies.now = [this] {
            return clock;
        };
        engine = std::make_unique<engine::VaultEngine>(std::move(dependencies));
        QCoro::waitFor(engine->ready());
        return *engine;
    }

    // The answers that opening the vault asks for, in the order it asks.
    void scriptOpening(const QJsonObject& items = itemsAnswer(), const QJsonObject& shared = sharedAnswer(),
                       const QJsonObject& folderList = foldersAnswer())
    {
        server.ok(autoSaveAnswer()).ok(items).ok(shared).ok(folderList);
    }
    void scriptSignIn()
    {
        server.ok(account().preloginAnswer()).ok(sessionAnswer()).ok(account().vaultKeyRecord());
        scriptOpening();
    }
    engine::VaultEngine& startLocked()
    {
        store->session = engine::StoredSession{sessionToken(), account().email, kDeviceId};
        return start();
    }
    engine::VaultEngine& startUnlocked(const QJsonObject& items = itemsAnswer(),
                                       const QJsonObject& shared = sharedAnswer(),
                                       const QJsonObject& folderList = foldersAnswer())
    {
        engine::VaultEngine& vault = startLocked();
        server.ok(account().vaultKeyRecord()).ok(account().vaultKeyRecord());
        scriptOpening(items, shared, folderList);
        const engine::EngineResult result = run(vault.unlock(account().password));
        Q_ASSERT(result.status.state == QStringLiteral("unlocked"));
        server.clearRequests();
        return vault;
    }
    // Unlocked from an offline copy of `items` and `folderRecord` at `revision`: the server is unreachable.
    engine::VaultEngine& startOffline(const QJsonArray& items = itemsAnswer().value(QStringLiteral("items")).toArray(),
                                      qint64 revision = 7, const QJsonValue& folderRecord = QJsonValue::Null)
    {
        cache->copy = engine::OfflineCopy{kDeviceId, account().email, revision, account().vaultKeyRecord(),
                                          items,     folderRecord,    {}};
        engine::VaultEngine& vault = startLocked();
        server.dropConnection();
        const engine::EngineResult result = run(vault.unlock(account().password));
        Q_ASSERT(result.status.offline);
        server.clearRequests();
        return vault;
    }
    // The unlocked state itself, for checks of what the engine holds.
    std::shared_ptr<engine::UnlockedState> unlocked() const
    {
        const auto* state = std::get_if<std::shared_ptr<engine::UnlockedState>>(&engine->state());
        return state ? *state : nullptr;
    }
    QStringList paths() const { return server.paths(kOrigin); }
};

} // namespace tamrel::test
