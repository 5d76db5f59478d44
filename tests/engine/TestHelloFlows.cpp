/*
 * Checks setting up, using and turning off unlocking by a platform key, with a fake key provider
 * and a scripted server. The vault key's entry is wrapped under a key made from two halves, the
 * platform key's signature and a share the server keeps, so the tests vary each half and watch
 * whether the entry survives. HelloFixture builds the engine with the provider; a test changes the
 * provider's switches, queues server answers, makes one call and compares error, request paths,
 * prompts and stored entry. Request order matters throughout, because it shows how far a flow came
 * before it stopped.
 */
#include "crypto/AccountKeys.h"
#include "crypto/Encoding.h"
#include "crypto/HelloCrypto.h"
#include "crypto/Random.h"
#include "engine/VaultEngine.h"

#include "tests/support/EngineErrorText.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/FakeHelloProvider.h"

#include <QTest>

using namespace tamrel;
using namespace tamrel::engine;
using namespace tamrel::test;

namespace {

const QString kOtherDevice = QStringLiteral("00000000-0000-4000-8000-000000000001");
// The method is part of each string because the fixture's paths() reports requests in the form
// "METHOD /path", and the tests compare whole lists of them.
const QString kVaultKeyPath = QStringLiteral("GET /api/auth/vault-key");
const QString kSetupPath = QStringLiteral("POST /api/desktop/hello/setup");
const QString kUnlockPath = QStringLiteral("POST /api/desktop/hello/unlock");
const QString kDisablePath = QStringLiteral("DELETE /api/desktop/hello");

// Base64 turns a 32-byte share into 44 characters. A 24-byte share gives 32 characters, which is
// how the short-share row below makes an answer of the wrong length.
QJsonObject shareAnswer(const QByteArray& share)
{
    return {{QStringLiteral("serverShare"), crypto::bytesToBase64(share)}};
}

const crypto::KeyHandle& accountEncKey()
{
    // The static runs the derivation from the password once, on the first call; later calls return
    // a reference to the same key.
    static const crypto::KeyHandle key =
        crypto::deriveKeys(account().password, account().provisioned.kdfSalt, account().params).encKey;
    return key;
}

// The entry a setup on `deviceId` would have stored with this platform key and share.
crypto::HelloBlob entryFor(const FakeHelloProvider& hello, const QString& deviceId, const QByteArray& share)
{
    // The signature is taken straight from the fake, with the seed and signature length it has at
    // this moment. A test that changes either afterwards gets an entry that the engine can no
    // longer open.
    const crypto::SecretBytes signature = crypto::SecretBytes::copyOf(hello.signatureFor(hello.challenge(deviceId)));
    // Both halves go into the wrap key, so a different signature or a different share gives a key
    // that does not open the entry.
    const crypto::KeyHandle wrapKey = crypto::hello::deriveWrapKey(signature, crypto::SecretBytes::copyOf(share));
    return crypto::hello::wrap(accountEncKey(), account().provisioned.wrappedVaultKey, wrapKey, deviceId);
}

// The engine fixture with a hello provider (or without one, when `withProvider` is cleared before starting).
struct HelloFixture : Fixture
{
    // This initializer uses server, which works because the Fixture base is fully constructed
    // before the members declared here.
    std::shared_ptr<FakeHelloProvider> hello = std::make_shared<FakeHelloProvider>(kOrigin, server.fetch());
    bool withProvider = true;
    // Goes into the stored session in startLocked(), so a test that wants another spelling has to
    // set it before starting.
    QString deviceId = kDeviceId;

    // Takes the place of the base fixture's start() for this type, since the provider must be
    // among the dependencies when the engine is constructed. startLocked() and startUnlocked()
    // below both end up here.
    VaultEngine& start()
    {
        EngineDependencies dependencies;
        dependencies.api = std::make_shared<ApiClient>(kOrigin, server.fetch());
        dependencies.store = store;
        dependencies.cache = cache;
        if (withProvider)
            dependencies.hello = hello;
        dependencies.apiOrigin = kOrigin;
        // The clock is read through this at each call, so a test can move time after the engine
        // has started. It also ties the engine to the fixture, which has to outlive it.
        dependencies.now = [this] {
            return clock;
        };
        engine = std::make_unique<VaultEngine>(std::move(dependencies));
        // Waits until the engine has finished its own start, including the restore of a stored
        // session; before that its state would not be settled.
        QCoro::waitFor(engine->ready());
        return *engine;
    }
    VaultEngine& startLocked()
    {
        // The session must be in the store before the engine is built, because the restore reads
        // it during the start.
        store->session = StoredSession{sessionToken(), account().email, deviceId};
        return start();
    }
    VaultEngine& startUnlocked()
    {
        VaultEngine& vault = startLocked();
        // Queued in the order the password unlock consumes them: two vault-key records first, then
        // the answers for opening the vault.
        server.ok(account().vaultKeyRecord()).ok(account().vaultKeyRecord());
        scriptOpening();
        const EngineResult result = run(vault.unlock(account().password));
        // QVERIFY cannot be used here, because on failure it returns without a value and this
        // method returns a reference.
        Q_ASSERT(result.status.state == engine::SessionState::Unlocked);
        // Forgets the requests of the unlock, so the path lists in the tests begin with the call
        // under test.
        server.clearRequests();
        return vault;
    }
    // Creating a key and signing with it each count as one prompt, so a complete setup counts two.
    int prompts() const { return hello->createCalls + hello->signCalls; }
};

} // namespace

class TestHelloFlows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setupStoresAnEntryThatUnlocksTheVault_data()
    {
        QTest::addColumn<QString>("deviceId");
        QTest::newRow("device id in lower case") << kDeviceId;
        QTest::newRow("device id in upper case") << kDeviceId.toUpper();
    }

    void setupStoresAnEntryThatUnlocksTheVault()
    {
        QFETCH(QString, deviceId);
        HelloFixture f;
        f.deviceId = deviceId;
        VaultEngine& vault = f.startUnlocked();
        const QByteArray share = crypto::randomPublicBytes(32);
        // The setup first fetches the vault-key record, against which the master password is
        // checked, and then receives its share from the setup request.
        f.server.ok(account().vaultKeyRecord()).ok(shareAnswer(share));
        EngineResult result = run(vault.setDeviceUnlock(SetUpPlatformKey{account().password}));
        QVERIFY2(!result.error, qPrintable(test::errorKeyOf(result.error).value_or(QString())));
        QVERIFY(result.status.hello);
        QCOMPARE(f.paths(), QStringList({kVaultKeyPath, kSetupPath}));
        // The setup request carries the account's auth hash, not the password itself.
        QCOMPARE(ScriptedServer::bodyOf(f.server.lastRequest()).value(QStringLiteral("authHash")).toString(),
                 account().authHashBase64());
        // Either spelling of the id gives the same challenge and an entry recorded in lower case.
        QCOMPARE(f.hello->challenges,
                 QList<QByteArray>({QByteArrayLiteral("tamrel/v1/hello-challenge/") + kDeviceId.toUtf8()}));
        QVERIFY(f.hello->blob.has_value());
        QCOMPARE(f.hello->blob->deviceId, kDeviceId);

        // The second half proves that the stored entry is usable: the same share comes back, and
        // the vault must open without the password.
        vault.lock();
        f.server.clearRequests();
        f.server.ok(shareAnswer(share));
        f.scriptOpening();
        // This record comes after the opening's answers because the unlock by platform key asks
        // for the vault key last, as the path list of the successful row in unlockOutcomes_data
        // shows.
        f.server.ok(account().vaultKeyRecord());
        result = run(vault.unlock(PlatformKey{}));
        QVERIFY2(!result.error, qPrintable(test::errorKeyOf(result.error).value_or(QString())));
        QCOMPARE(result.status.state, engine::SessionState::Unlocked);
        QCOMPARE(f.server.requests().constFirst().url, kOrigin + QStringLiteral("/api/desktop/hello/unlock"));
        QCOMPARE(f.hello->createCalls, 1);
        // One signature belongs to the setup and one to the unlock, while the key itself was
        // created once and then reused.
        QCOMPARE(f.hello->signCalls, 2);
        QCOMPARE(f.server.unexpected(), 0);
    }

    void setupFailuresStoreNothing_data()
    {
        // The paths and prompts columns locate the step where each scenario stops. With 0 prompts
        // the user was not disturbed, 1 means key creation was reached, and 2 means signing was
        // reached as well.
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("prompts");
        QTest::newRow("no provider") << QStringLiteral("no provider") << QStringLiteral("hello_unavailable")
                                     << QStringList() << 0;
        QTest::newRow("locked") << QStringLiteral("locked") << QStringLiteral("error") << QStringList() << 0;
        QTest::newRow("platform key unusable")
            << QStringLiteral("unavailable") << QStringLiteral("hello_unavailable") << QStringList() << 0;
        QTest::newRow("wrong master password asks no one")
            << QStringLiteral("wrong password") << QStringLiteral("wrong_password") << QStringList({kVaultKeyPath})
            << 0;
        QTest::newRow("key creation cancelled")
            << QStringLiteral("create cancelled") << QStringLiteral("hello_cancelled") << QStringList({kVaultKeyPath})
            << 1;
        // The list ends before the setup request although signing was reached, so the signature is
        // asked for before the server is told to turn hello on.
        QTest::newRow("signing cancelled") << QStringLiteral("sign cancelled") << QStringLiteral("hello_cancelled")
                                           << QStringList({kVaultKeyPath}) << 2;
        QTest::newRow("share that is not 44 characters") << QStringLiteral("short share") << QStringLiteral("error")
                                                         << QStringList({kVaultKeyPath, kSetupPath}) << 2;
        // From here the server has already accepted the setup when the local part fails. The
        // DELETE takes that back, so the server does not keep a share for an entry that does not
        // exist.
        QTest::newRow("31-byte signature turns hello off again")
            << QStringLiteral("short signature") << QStringLiteral("error")
            << QStringList({kVaultKeyPath, kSetupPath, kDisablePath}) << 2;
        QTest::newRow("store that cannot write turns hello off again")
            << QStringLiteral("store fails") << QStringLiteral("error")
            << QStringList({kVaultKeyPath, kSetupPath, kDisablePath}) << 2;
        QTest::newRow("revoked session") << QStringLiteral("revoked") << QStringLiteral("signed_out")
                                         << QStringList({kVaultKeyPath, kSetupPath}) << 2;
    }

    void setupFailuresStoreNothing()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, error);
        QFETCH(QStringList, paths);
        QFETCH(int, prompts);
        HelloFixture f;
        // Must come before the engine starts, since the provider is handed over at construction.
        // The switches further down are read by the fake later and can be set afterwards.
        f.withProvider = scenario != QStringLiteral("no provider");
        VaultEngine& vault = scenario == QStringLiteral("locked") ? f.startLocked() : f.startUnlocked();
        QString password = account().password;
        f.hello->isAvailable = scenario != QStringLiteral("unavailable");
        f.hello->createSucceeds = scenario != QStringLiteral("create cancelled");
        f.hello->signSucceeds = scenario != QStringLiteral("sign cancelled");
        f.hello->failSave = scenario == QStringLiteral("store fails");
        if (scenario == QStringLiteral("short signature"))
            f.hello->signatureLength = 31;
        if (scenario == QStringLiteral("wrong password"))
            password = QStringLiteral("not the password");
        // Scenarios that stop early simply leave queued answers unused. In the last branch below,
        // the empty object answers the DELETE that undoes a setup.
        f.server.ok(account().vaultKeyRecord());
        if (scenario == QStringLiteral("revoked"))
            f.server.fail(401, QStringLiteral("unauthorized"));
        else if (scenario == QStringLiteral("short share"))
            f.server.ok(shareAnswer(crypto::randomPublicBytes(24)));
        else
            f.server.ok(shareAnswer(crypto::randomPublicBytes(32))).ok(QJsonObject());

        const EngineResult result = run(vault.setDeviceUnlock(SetUpPlatformKey{password}));
        QCOMPARE(test::errorKeyOf(result.error), error);
        QCOMPARE(f.paths(), paths);
        QCOMPARE(f.prompts(), prompts);
        // Holds for every row, also where the server had already accepted the setup.
        QVERIFY(!f.hello->blob);
        QVERIFY(!result.status.hello);
        QCOMPARE(engine::toWord(result.status.state),
                 scenario == QStringLiteral("revoked")  ? QStringLiteral("signed-out")
                 : scenario == QStringLiteral("locked") ? QStringLiteral("locked")
                                                        : QStringLiteral("unlocked"));
    }

    void unlockOutcomes_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("error"); // empty: none
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("entryKept");
        QTest::newRow("no entry") << QStringLiteral("no entry") << QStringLiteral("hello_off") << QStringList()
                                  << false;
        QTest::newRow("entry of another device")
            << QStringLiteral("foreign entry") << QStringLiteral("hello_off") << QStringList() << false;
        QTest::newRow("signing cancelled")
            << QStringLiteral("sign cancelled") << QStringLiteral("hello_cancelled") << QStringList() << true;
        // A 410 says that the server has no share any more, so the local entry is dropped and no
        // DELETE follows. The rows with a useless signature do send one, because there the server
        // still holds its share.
        QTest::newRow("server no longer holds hello")
            << QStringLiteral("410") << QStringLiteral("hello_off") << QStringList({kUnlockPath}) << false;
        // Being offline or cancelling says nothing about the entry itself, so it is kept and the
        // user can try again.
        QTest::newRow("no network") << QStringLiteral("network") << QStringLiteral("network")
                                    << QStringList({kUnlockPath}) << true;
        QTest::newRow("platform key replaced") << QStringLiteral("new key") << QStringLiteral("hello_off")
                                               << QStringList({kUnlockPath, kDisablePath}) << false;
        QTest::newRow("31-byte signature") << QStringLiteral("short signature") << QStringLiteral("hello_off")
                                           << QStringList({kUnlockPath, kDisablePath}) << false;
        QTest::newRow("revoked session") << QStringLiteral("revoked") << QStringLiteral("signed_out")
                                         << QStringList({kUnlockPath}) << false;
        QTest::newRow("the same key opens the vault")
            << QStringLiteral("right") << QString()
            << QStringList({kUnlockPath, QStringLiteral("GET /api/account/auto-save"),
                            QStringLiteral("GET /api/vault/items"), QStringLiteral("GET /api/desktop/shared"),
                            QStringLiteral("GET /api/vault/folders"), kVaultKeyPath})
            << true;
    }

    void unlockOutcomes()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, error);
        QFETCH(QStringList, paths);
        QFETCH(bool, entryKept);
        HelloFixture f;
        const QByteArray share = crypto::randomPublicBytes(32);
        // The entry has to exist before the start for the status check below to see hello as on.
        // Some scenarios then remove or replace it, so that it is the unlock that meets the
        // change.
        f.hello->blob = entryFor(*f.hello, kDeviceId, share);
        VaultEngine& vault = f.startLocked();
        QVERIFY(vault.status().hello);
        if (scenario == QStringLiteral("no entry"))
            f.hello->blob.reset();
        else if (scenario == QStringLiteral("foreign entry"))
            f.hello->blob = entryFor(*f.hello, kOtherDevice, share);
        f.hello->signSucceeds = scenario != QStringLiteral("sign cancelled");
        // Another seed gives another signature for the same challenge. The wrap key then differs
        // from the one in entryFor() and the entry cannot be opened, as after the platform key was
        // replaced.
        if (scenario == QStringLiteral("new key"))
            f.hello->keySeed = QByteArrayLiteral("platform key 2");
        if (scenario == QStringLiteral("short signature"))
            f.hello->signatureLength = 31;
        if (scenario == QStringLiteral("410")) {
            f.server.fail(410, QStringLiteral("hello_disabled"));
        } else if (scenario == QStringLiteral("network")) {
            f.server.dropConnection();
        } else if (scenario == QStringLiteral("revoked")) {
            f.server.fail(401, QStringLiteral("unauthorized"));
        } else if (scenario == QStringLiteral("right")) {
            f.server.ok(shareAnswer(share));
            f.scriptOpening();
            f.server.ok(account().vaultKeyRecord());
        } else {
            // The first answer gives the right share, so in these rows any failure comes from the
            // signature. The second is for the DELETE that follows.
            f.server.ok(shareAnswer(share)).ok(QJsonObject());
        }

        const EngineResult result = run(vault.unlock(PlatformKey{}));
        QCOMPARE(test::errorKeyOf(result.error).value_or(QString()), error);
        QCOMPARE(f.paths(), paths);
        QCOMPARE(f.hello->blob.has_value(), entryKept);
        QCOMPARE(result.status.hello, entryKept);
        QCOMPARE(engine::toWord(result.status.state), scenario == QStringLiteral("right") ? QStringLiteral("unlocked")
                                                      : scenario == QStringLiteral("revoked")
                                                          ? QStringLiteral("signed-out")
                                                          : QStringLiteral("locked"));
        // Without an entry for this device a signature would be of no use, so the user is not
        // asked for one.
        if (scenario == QStringLiteral("no entry") || scenario == QStringLiteral("foreign entry"))
            QCOMPARE(f.hello->signCalls, 0);
    }

    void unlockWithHelloOutsideTheLockedStatePromptsNothing()
    {
        HelloFixture f;
        VaultEngine& vault = f.startUnlocked();
        // Unlocking an open vault succeeds as it stands, with no prompt and no request.
        EngineResult result = run(vault.unlock(PlatformKey{}));
        QVERIFY(!result.error);
        QCOMPARE(result.status.state, engine::SessionState::Unlocked);
        QCOMPARE(f.prompts(), 0);
        QVERIFY(f.server.requests().isEmpty());

        HelloFixture signedOut;
        // The fixture is a named variable because its prompts are counted at the end, after the
        // call.
        result = run(signedOut.start().unlock(PlatformKey{}));
        QCOMPARE(result.error, engine::EngineError::SignedOut);

        HelloFixture noProvider;
        noProvider.withProvider = false;
        result = run(noProvider.startLocked().unlock(PlatformKey{}));
        QCOMPARE(result.error, engine::EngineError::HelloUnavailable);
        QCOMPARE(result.status.state, engine::SessionState::Locked);
        QCOMPARE(signedOut.prompts() + noProvider.prompts(), 0);
    }

    void lockWhileTheServerAnswersWins()
    {
        HelloFixture f;
        const QByteArray share = crypto::randomPublicBytes(32);
        f.hello->blob = entryFor(*f.hello, kDeviceId, share);
        VaultEngine& vault = f.startLocked();
        // The callback locks the vault at the moment the server answers, while the unlock is still
        // waiting for its share.
        f.server.ok(shareAnswer(share), [&vault] { vault.lock(); });
        const EngineResult result = run(vault.unlock(PlatformKey{}));
        // The lock wins without an error: the vault stays locked, none of the opening's requests
        // is sent, and the entry is kept for the next try.
        QVERIFY(!result.error);
        QCOMPARE(result.status.state, engine::SessionState::Locked);
        QCOMPARE(f.paths(), QStringList({kUnlockPath}));
        QVERIFY(f.hello->blob.has_value());
    }

    void disableTurnsHelloOffLocallyWhateverTheServerSays_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("error"); // empty: none
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("helloFlag");
        QTest::newRow("server agrees") << QStringLiteral("ok") << QString() << QStringList({kDisablePath}) << false;
        QTest::newRow("no network") << QStringLiteral("network") << QStringLiteral("network")
                                    << QStringList({kDisablePath}) << false;
        QTest::newRow("revoked session") << QStringLiteral("revoked") << QStringLiteral("signed_out")
                                         << QStringList({kDisablePath}) << false;
        // Here the server agreed but the entry is still stored, so the status goes on showing
        // hello as on and the call reports an error.
        QTest::newRow("store that cannot delete")
            << QStringLiteral("store fails") << QStringLiteral("error") << QStringList({kDisablePath}) << true;
        // Without a provider there is nothing to turn off, which counts as success and asks the
        // server nothing.
        QTest::newRow("no provider") << QStringLiteral("no provider") << QString() << QStringList() << false;
    }

    void disableTurnsHelloOffLocallyWhateverTheServerSays()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, error);
        QFETCH(QStringList, paths);
        QFETCH(bool, helloFlag);
        HelloFixture f;
        f.withProvider = scenario != QStringLiteral("no provider");
        f.hello->blob = entryFor(*f.hello, kDeviceId, crypto::randomPublicBytes(32));
        VaultEngine& vault = f.startLocked();
        f.hello->failDelete = scenario == QStringLiteral("store fails");
        if (scenario == QStringLiteral("network"))
            f.server.dropConnection();
        else if (scenario == QStringLiteral("revoked"))
            f.server.fail(401, QStringLiteral("unauthorized"));
        else
            f.server.ok(QJsonObject());

        const EngineResult result = run(vault.setDeviceUnlock(TurnPlatformKeyOff{}));
        QCOMPARE(test::errorKeyOf(result.error).value_or(QString()), error);
        QCOMPARE(f.paths(), paths);
        QCOMPARE(result.status.hello, helloFlag);
        // In the two excluded rows the entry put in above is still there: once because the engine
        // has no provider to reach it, once because deleting fails.
        if (f.withProvider && !f.hello->failDelete)
            QVERIFY(!f.hello->blob);
        QCOMPARE(engine::toWord(result.status.state),
                 scenario == QStringLiteral("revoked") ? QStringLiteral("signed-out") : QStringLiteral("locked"));
    }
};

QTEST_GUILESS_MAIN(TestHelloFlows)
#include "TestHelloFlows.moc"
