/*
 * Drives a VaultEngine through setting up, using and removing a PIN, against a scripted server and
 * a store the tests read and change directly. A test starts the engine signed out, locked or
 * unlocked, queues server answers in the order the engine will ask for them, runs one operation,
 * and then compares the error, the status, the requests sent and the PIN records left in the
 * store. Answers must be queued before the run, so the order of the ok() and fail() calls is part
 * of what is tested. Tests that begin with a PIN already set up share one record, built once with
 * real key derivation.
 */
#include "crypto/AccountKeys.h"
#include "crypto/Encoding.h"
#include "crypto/PinCrypto.h"
#include "crypto/Random.h"
#include "engine/VaultEngine.h"

#include "tests/support/EngineErrorText.h"
#include "tests/support/EngineFixture.h"

#include <QTest>

using namespace tamrel;
using namespace tamrel::engine;
using namespace tamrel::test;

namespace {

// Kept as text because the leading zero counts: read as a number this would be 420, which is not
// four digits.
const QString kPin = QStringLiteral("0420");
const QString kOtherDevice = QStringLiteral("00000000-0000-4000-8000-000000000001");

// Builds the body the tests script for both PIN setup and PIN unlock; the engine must get the same
// share both times for the record to open.
QJsonObject shareAnswer(const QByteArray& share)
{
    return {{QStringLiteral("serverShare"), crypto::bytesToBase64(share)}};
}

// Works out the expected "pinAuth" from the PIN and salt alone, without the engine. The salt has
// to be the one in the stored record, since another salt gives another proof.
QString proofFor(const QString& pin, const QByteArray& salt)
{
    return crypto::bytesToBase64(crypto::pin::derivePinAuth(crypto::pin::derivePinKey(pin, salt)).view());
}

// A PIN record for kPin on kDeviceId made with the real cryptography, and the server share that opens it.
struct PinSetup
{
    crypto::PinBlob blob;
    QByteArray share;
};

// The record and share are made on the first call and reused after that, so the slow derivations
// run once and every caller gets a blob and share that fit each other.
const PinSetup& pinSetup()
{
    static const PinSetup made = [] {
        const QByteArray salt = crypto::pin::generatePinSalt();
        const QByteArray share = crypto::randomPublicBytes(32);
        const crypto::SecretBytes pinKey = crypto::pin::derivePinKey(kPin, salt);
        // The wrapping key depends on both the PIN key and the server's share, so neither is
        // enough on its own to open the record.
        const crypto::KeyHandle wrapKey = crypto::pin::derivePinWrapKey(pinKey, crypto::SecretBytes::copyOf(share));
        // The master password's keys are needed because the provisioned vault key is wrapped under
        // them; it is passed on with encKey to be wrapped again under wrapKey.
        const crypto::AccountKeys keys =
            crypto::deriveKeys(account().password, account().provisioned.kdfSalt, account().params);
        return PinSetup{crypto::pin::wrapVaultKeyForPin(keys.encKey, account().provisioned.wrappedVaultKey, wrapKey,
                                                        kDeviceId, salt),
                        share};
    }();
    return made;
}

} // namespace

class TestPinFlows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Goes the whole way round: the record written by setup is the one used to unlock, so a
    // mismatch between the two halves shows up here even if each looks right alone.
    void setupStoresARecordThatUnlocksTheVault()
    {
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        // One share serves both setup and the later unlock; a fresh one at unlock would give
        // another wrapping key and the record would not open.
        const QByteArray share = crypto::randomPublicBytes(32);
        f.server.ok(account().vaultKeyRecord()).ok(shareAnswer(share));
        EngineResult result = run(vault.setDeviceUnlock(SetUpPin{account().password, QStringLiteral("0000")}));
        QVERIFY2(!result.error, qPrintable(test::errorKeyOf(result.error).value_or(QString())));
        QVERIFY(result.status.pin);
        QCOMPARE(f.paths(),
                 QStringList({QStringLiteral("GET /api/auth/vault-key"), QStringLiteral("POST /api/pin/setup")}));
        QVERIFY(f.store->pins.contains(kDeviceId));
        const crypto::PinBlob stored = f.store->pins.value(kDeviceId);
        QCOMPARE(stored.deviceId, kDeviceId);
        // The last request is the setup POST, as the path check above has shown. Its proof must
        // match the salt that went into the store, or a later unlock would send a different one.
        const QJsonObject setupBody = ScriptedServer::bodyOf(f.server.lastRequest());
        QCOMPARE(setupBody.value(QStringLiteral("authHash")).toString(), account().authHashBase64());
        QCOMPARE(setupBody.value(QStringLiteral("pinAuth")).toString(),
                 proofFor(QStringLiteral("0000"), stored.pinSalt));

        // Locking comes first because a PIN unlock on an open vault sends nothing.
        vault.lock();
        // Without this, constFirst() below would still be the vault-key request made during setup.
        f.server.clearRequests();
        f.server.ok(shareAnswer(share));
        f.scriptOpening();
        f.server.ok(account().vaultKeyRecord()); // the offline copy needs the record a PIN unlock never fetched
        result = run(vault.unlock(Pin{QStringLiteral("0000")}));
        QVERIFY2(!result.error, qPrintable(test::errorKeyOf(result.error).value_or(QString())));
        QCOMPARE(result.status.state, engine::SessionState::Unlocked);
        QCOMPARE(result.status.itemCount, 1);
        QCOMPARE(f.server.requests().constFirst().url, kOrigin + QStringLiteral("/api/pin/unlock"));
        // The same PIN and stored salt must give the same proof at unlock as at setup, as that is
        // the value the server was given.
        QCOMPARE(ScriptedServer::bodyOf(f.server.requests().constFirst()).value(QStringLiteral("pinAuth")),
                 setupBody.value(QStringLiteral("pinAuth")));
        QCOMPARE(f.server.unexpected(), 0);
    }

    void malformedPinsAreRefused_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::newRow("three digits") << QStringLiteral("123");
        QTest::newRow("five digits") << QStringLiteral("12345");
        QTest::newRow("a letter") << QStringLiteral("12a4");
        // These are the digits 1 to 4 in another script. QChar::isDigit() accepts them, so a check
        // built on it would let this row through.
        QTest::newRow("Arabic-Indic digits") << QStringLiteral(u"\u0661\u0662\u0663\u0664");
        QTest::newRow("empty") << QString();
    }

    // Tries each bad PIN twice, at setup and at unlock, as the two paths get different input and
    // must both refuse it.
    void malformedPinsAreRefused()
    {
        QFETCH(QString, pin);
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        // One answer is enough: setup fetches the vault key before it refuses the PIN, and the
        // setup POST is never sent.
        f.server.ok(account().vaultKeyRecord());
        EngineResult result = run(vault.setDeviceUnlock(SetUpPin{account().password, pin}));
        QCOMPARE(result.error, engine::EngineError::Failed);
        QCOMPARE(f.paths(), QStringList({QStringLiteral("GET /api/auth/vault-key")}));
        QVERIFY(f.store->pins.isEmpty());

        vault.lock();
        // A valid record is put in place so that the refusal can only come from the PIN's form;
        // with no record for this device the error would be PinLocked instead.
        f.store->pins.insert(kDeviceId, pinSetup().blob);
        f.server.clearRequests();
        result = run(vault.unlock(Pin{pin}));
        QCOMPARE(result.error, engine::EngineError::Failed);
        QCOMPARE(result.status.state, engine::SessionState::Locked);
        // A malformed PIN must not reach the server, where it could use up one of the attempts.
        QVERIFY(f.server.requests().isEmpty());
        QVERIFY(f.store->pins.contains(kDeviceId));
    }

    void pinExistsIsReplacedOnce_data()
    {
        QTest::addColumn<bool>("retrySucceeds");
        QTest::newRow("retry succeeds") << true;
        QTest::newRow("retry fails too") << false;
    }

    // When the server already holds a PIN, setup deletes it and posts once more. The second answer
    // is final, whichever it is.
    void pinExistsIsReplacedOnce()
    {
        QFETCH(bool, retrySucceeds);
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        // Answers the key request, the first setup and the DELETE; the branch below answers the
        // second setup.
        f.server.ok(account().vaultKeyRecord()).fail(409, QStringLiteral("pin_exists")).ok(QJsonObject());
        if (retrySucceeds)
            f.server.ok(shareAnswer(crypto::randomPublicBytes(32)));
        else
            f.server.fail(409, QStringLiteral("pin_exists"));

        const EngineResult result = run(vault.setDeviceUnlock(SetUpPin{account().password, QStringLiteral("4321")}));
        QCOMPARE(f.paths(),
                 QStringList({QStringLiteral("GET /api/auth/vault-key"), QStringLiteral("POST /api/pin/setup"),
                              QStringLiteral("DELETE /api/pin"), QStringLiteral("POST /api/pin/setup")}));
        // Requests 1 and 3 are the two setup POSTs. Equal bodies mean the retry reuses the same
        // salt and proof rather than making new ones.
        QCOMPARE(f.server.requests().at(3).body, f.server.requests().at(1).body);
        // If the retry fails, the old PIN has already been deleted on the server, so the device
        // must not show or keep one either.
        QCOMPARE(result.status.pin, retrySucceeds);
        QCOMPARE(f.store->pins.contains(kDeviceId), retrySucceeds);
        if (retrySucceeds)
            QVERIFY(!result.error);
        else
            QCOMPARE(result.error, engine::EngineError::Failed); // "pin_exists" is no key the interface knows
    }

    void setupFailuresStoreNothing_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("error");
        // The paths show how far setup got: none when refused locally, one when the key request
        // fails, two when the server refuses the setup, and a third, the DELETE, when the server
        // accepted a PIN the device could not keep.
        QTest::addColumn<QStringList>("paths");
        const QString vaultKey = QStringLiteral("GET /api/auth/vault-key");
        const QString setup = QStringLiteral("POST /api/pin/setup");
        const QString disable = QStringLiteral("DELETE /api/pin");
        QTest::newRow("signed out") << QStringLiteral("signed out") << QStringLiteral("signed_out") << QStringList();
        QTest::newRow("locked") << QStringLiteral("locked") << QStringLiteral("error") << QStringList();
        QTest::newRow("revoked session") << QStringLiteral("revoked") << QStringLiteral("signed_out")
                                         << QStringList({vaultKey});
        QTest::newRow("wrong master password")
            << QStringLiteral("wrong password") << QStringLiteral("wrong_password") << QStringList({vaultKey, setup});
        QTest::newRow("share of the wrong size takes the PIN back")
            << QStringLiteral("short share") << QStringLiteral("error") << QStringList({vaultKey, setup, disable});
        QTest::newRow("store that cannot write takes the PIN back")
            << QStringLiteral("store fails") << QStringLiteral("error") << QStringList({vaultKey, setup, disable});
    }

    // Whatever the point of failure, no record may be left in the store and the status must show
    // no PIN.
    void setupFailuresStoreNothing()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, error);
        QFETCH(QStringList, paths);
        Fixture f;
        VaultEngine* vault = nullptr;
        if (scenario == QStringLiteral("signed out")) {
            vault = &f.start();
        } else if (scenario == QStringLiteral("locked")) {
            vault = &f.startLocked();
        } else {
            vault = &f.startUnlocked();
            if (scenario == QStringLiteral("revoked")) {
                f.server.fail(401, QStringLiteral("unauthorized"));
            } else {
                f.server.ok(account().vaultKeyRecord());
                // The two cases that end in a DELETE queue an empty answer for it after the share.
                // The short share is 16 bytes, where the working ones are 32.
                if (scenario == QStringLiteral("wrong password"))
                    f.server.fail(401, QStringLiteral("wrong_password"));
                else if (scenario == QStringLiteral("short share"))
                    f.server.ok(shareAnswer(crypto::randomPublicBytes(16))).ok(QJsonObject());
                else
                    f.server.ok(shareAnswer(crypto::randomPublicBytes(32))).ok(QJsonObject());
                // Set only after the engine has started, so that the writes that fail are those of
                // the setup under test.
                f.store->failWrites = scenario == QStringLiteral("store fails");
            }
        }
        const EngineResult result = run(vault->setDeviceUnlock(SetUpPin{account().password, kPin}));
        // A missing error also fails here, since an empty optional equals no string.
        QCOMPARE(test::errorKeyOf(result.error), error);
        QCOMPARE(f.paths(), paths);
        QVERIFY(f.store->pins.isEmpty());
        QVERIFY(!result.status.pin);
        if (scenario == QStringLiteral("revoked")) {
            QCOMPARE(result.status.state, engine::SessionState::SignedOut);
            QCOMPARE(result.status.notice, engine::StatusNotice::SignedOut);
        }
    }

    void unlockOutcomes_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("error"); // empty: none
        QTest::addColumn<QString>("state");
        // A record is dropped when the server has turned the PIN off or ended the session. After
        // the other failures it stays, so the user can try again.
        QTest::addColumn<bool>("recordKept");
        QTest::newRow("right PIN") << QStringLiteral("right") << QString() << QStringLiteral("unlocked") << true;
        QTest::newRow("wrong PIN") << QStringLiteral("wrong") << QStringLiteral("invalid_pin")
                                   << QStringLiteral("locked") << true;
        QTest::newRow("PIN turned off by the server")
            << QStringLiteral("pin_locked") << QStringLiteral("pin_locked") << QStringLiteral("locked") << false;
        QTest::newRow("no network") << QStringLiteral("network") << QStringLiteral("network")
                                    << QStringLiteral("locked") << true;
        QTest::newRow("rate limited whatever the code")
            << QStringLiteral("429") << QStringLiteral("rate_limited") << QStringLiteral("locked") << true;
        // The share has the right length but is random, so the request succeeds and it is opening
        // the record that fails.
        QTest::newRow("share does not open the record")
            << QStringLiteral("other share") << QStringLiteral("error") << QStringLiteral("locked") << true;
        QTest::newRow("revoked session") << QStringLiteral("revoked") << QStringLiteral("signed_out")
                                         << QStringLiteral("signed-out") << false;
    }

    void unlockOutcomes()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, error);
        QFETCH(QString, state);
        QFETCH(bool, recordKept);
        Fixture f;
        f.store->pins.insert(kDeviceId, pinSetup().blob);
        VaultEngine& vault = f.startLocked();
        QVERIFY(vault.status().pin);
        if (scenario == QStringLiteral("right")) {
            f.server.ok(shareAnswer(pinSetup().share));
            // Only the right PIN gets as far as loading the vault, so only this branch scripts the
            // answers for that.
            f.scriptOpening();
            f.server.ok(account().vaultKeyRecord());
        } else if (scenario == QStringLiteral("wrong")) {
            // Both this and the revoked case are status 401; the code in the body decides between
            // staying locked and being signed out.
            f.server.fail(401, QStringLiteral("invalid_pin"), {{QStringLiteral("attemptsLeft"), 2}});
        } else if (scenario == QStringLiteral("pin_locked")) {
            f.server.fail(403, QStringLiteral("pin_locked"));
        } else if (scenario == QStringLiteral("network")) {
            f.server.dropConnection();
        } else if (scenario == QStringLiteral("429")) {
            // Here the status outranks the code: the body reads like a wrong PIN with 1 attempt
            // left, yet the result is rate_limited and carries no attempt count.
            f.server.fail(429, QStringLiteral("invalid_pin"), {{QStringLiteral("attemptsLeft"), 1}});
        } else if (scenario == QStringLiteral("other share")) {
            f.server.ok(shareAnswer(crypto::randomPublicBytes(32)));
        } else {
            f.server.fail(401, QStringLiteral("unauthorized"));
        }

        const EngineResult result = run(vault.unlock(Pin{kPin}));
        QCOMPARE(test::errorKeyOf(result.error).value_or(QString()), error);
        QCOMPARE(engine::toWord(result.status.state), state);
        QCOMPARE(f.store->pins.contains(kDeviceId), recordKept);
        QCOMPARE(result.status.pin, recordKept);
        // The count is passed on for a wrong PIN only, even though the 429 answer holds one too.
        QCOMPARE(result.attemptsLeft, scenario == QStringLiteral("wrong") ? std::optional<qint64>(2) : std::nullopt);
        QCOMPARE(f.server.unexpected(), 0);
    }

    void recordOfAnotherDeviceIsIgnored()
    {
        Fixture f;
        f.store->pins.insert(kDeviceId, pinSetup().blob);
        VaultEngine& vault = f.startLocked();
        QVERIFY(vault.status().pin);
        // Only the device id differs from a working record, so the PIN itself is right and the id
        // alone must cause the refusal.
        crypto::PinBlob foreign = pinSetup().blob;
        foreign.deviceId = kOtherDevice;
        // Swapped after the engine has started and reported a PIN, so unlock has to look at the
        // store again rather than rely on what it saw at the start.
        f.store->pins = {{kOtherDevice, foreign}};

        const EngineResult result = run(vault.unlock(Pin{kPin}));
        QCOMPARE(result.error, engine::EngineError::PinLocked);
        QCOMPARE(result.status.state, engine::SessionState::Locked);
        QVERIFY(!result.status.pin);
        // Refused without asking the server, and the other device's record is left alone.
        QVERIFY(f.server.requests().isEmpty());
        QVERIFY(f.store->pins.contains(kOtherDevice));
    }

    // On an open vault a PIN unlock changes nothing and is no error; when signed out it is
    // refused. Neither case contacts the server.
    void unlockWithPinOutsideTheLockedStateSendsNothing()
    {
        Fixture f;
        f.store->pins.insert(kDeviceId, pinSetup().blob);
        VaultEngine& vault = f.startUnlocked();
        EngineResult result = run(vault.unlock(Pin{kPin}));
        QVERIFY(!result.error);
        QCOMPARE(result.status.state, engine::SessionState::Unlocked);

        Fixture signedOut;
        result = run(signedOut.start().unlock(Pin{kPin}));
        QCOMPARE(result.error, engine::EngineError::SignedOut);
        QVERIFY(f.server.requests().isEmpty());
        QVERIFY(signedOut.server.requests().isEmpty());
    }

    void lockWhileTheServerAnswersWins()
    {
        Fixture f;
        f.store->pins.insert(kDeviceId, pinSetup().blob);
        VaultEngine& vault = f.startLocked();
        // Locks the vault while the unlock is waiting on this answer. The share is the right one,
        // so without a check after the reply the vault would open again.
        f.server.ok(shareAnswer(pinSetup().share), [&vault] { vault.lock(); });
        const EngineResult result = run(vault.unlock(Pin{kPin}));
        // Being overtaken by a lock is not reported as a failure, and the single path below shows
        // that the unlock stopped before loading the vault.
        QVERIFY(!result.error);
        QCOMPARE(result.status.state, engine::SessionState::Locked);
        QCOMPARE(f.paths(), QStringList({QStringLiteral("POST /api/pin/unlock")}));
        QVERIFY(f.store->pins.contains(kDeviceId));
    }

    void disableTurnsThePinOffLocallyWhateverTheServerSays_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("error"); // empty: none
        QTest::newRow("server agrees") << QStringLiteral("ok") << QString();
        QTest::newRow("no network") << QStringLiteral("network") << QStringLiteral("network");
        QTest::newRow("server fails") << QStringLiteral("500") << QStringLiteral("error");
        QTest::newRow("revoked session") << QStringLiteral("revoked") << QStringLiteral("signed_out");
    }

    // The local record goes even when the DELETE fails, so the PIN stops working on this device at
    // once; the server's error is still passed back to the caller.
    void disableTurnsThePinOffLocallyWhateverTheServerSays()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, error);
        Fixture f;
        f.store->pins.insert(kDeviceId, pinSetup().blob);
        VaultEngine& vault = f.startLocked();
        if (scenario == QStringLiteral("ok"))
            f.server.ok(QJsonObject());
        else if (scenario == QStringLiteral("network"))
            f.server.dropConnection();
        else if (scenario == QStringLiteral("500"))
            f.server.fail(500, QStringLiteral("internal"));
        else
            f.server.fail(401, QStringLiteral("unauthorized"));

        const EngineResult result = run(vault.setDeviceUnlock(TurnPinOff{}));
        QCOMPARE(test::errorKeyOf(result.error).value_or(QString()), error);
        QCOMPARE(f.paths(), QStringList({QStringLiteral("DELETE /api/pin")}));
        QVERIFY(f.store->pins.isEmpty());
        QVERIFY(!result.status.pin);
        // A failed DELETE leaves the vault locked as it was, except that a 401 "unauthorized" also
        // ends the session.
        QCOMPARE(engine::toWord(result.status.state),
                 scenario == QStringLiteral("revoked") ? QStringLiteral("signed-out") : QStringLiteral("locked"));

        Fixture signedOut;
        QCOMPARE(run(signedOut.start().setDeviceUnlock(TurnPinOff{})).error, engine::EngineError::SignedOut);
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include that follows is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestPinFlows)
#include "TestPinFlows.moc"
