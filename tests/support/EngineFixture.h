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
    QCoro::Task<> clearSession() override;
};

// The account every answer below is made for; one per test process.
const TestAccount& account();

QJsonObject sessionAnswer(const QString& token = sessionToken());
QJsonObject itemsAnswer(qint64 revision = 7);
QJsonObject sharedAnswer();
QJsonObject foldersAnswer(const QJsonValue& record = QJsonValue::Null);
QJsonObject autoSaveAnswer();
crypto::PinBlob pinBlobFor(const QString& deviceId);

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
    qint64 idleMs = engine::kIdleLockMs;
    // Set before start() to put something between the engine and the scripted server.
    std::function<engine::FetchFunction(engine::FetchFunction)> wrapFetch;
    std::unique_ptr<engine::VaultEngine> engine;

    explicit Fixture(std::shared_ptr<engine::InMemorySecureStore> secureStore = std::make_shared<DesktopStore>());

    engine::VaultEngine& start();

    // The answers that opening the vault asks for, in the order it asks.
    void scriptOpening(const QJsonObject& items = itemsAnswer(), const QJsonObject& shared = sharedAnswer(),
                       const QJsonObject& folderList = foldersAnswer());
    void scriptSignIn();
    engine::VaultEngine& startLocked();
    engine::VaultEngine& startUnlocked(const QJsonObject& items = itemsAnswer(),
                                       const QJsonObject& shared = sharedAnswer(),
                                       const QJsonObject& folderList = foldersAnswer());
    // Unlocked from an offline copy of `items` and `folderRecord` at `revision`: the server is unreachable.
    engine::VaultEngine& startOffline(const QJsonArray& items = itemsAnswer().value(QStringLiteral("items")).toArray(),
                                      qint64 revision = 7, const QJsonValue& folderRecord = QJsonValue::Null);
    // The unlocked state itself, for checks of what the engine holds.
    std::shared_ptr<engine::UnlockedState> unlocked() const;
    QStringList paths() const { return server.paths(kOrigin); }
};

} // namespace tamrel::test
