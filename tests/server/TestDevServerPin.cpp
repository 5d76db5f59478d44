/*
 * Checks how the server handles unlocking with a PIN or with hello, by driving setup, unlock,
 * second factor and disable through the client API. Setup takes a session token and the password's
 * auth hash, and the server answers with a share that a later unlock must return unchanged. One
 * test derives real keys from a PIN; the others use random strings as proofs, which works because
 * what counts is whether a proof equals the one given at setup. Wrong proofs count toward a lock,
 * so the number and order of attempts in a test are part of what it checks.
 */
#include "crypto/AccountKeys.h"
#include "crypto/Encoding.h"
#include "crypto/PinCrypto.h"
#include "crypto/Random.h"
#include "tests/support/DevServerFixture.h"

#include <QJsonObject>
#include <QTest>

using namespace tamrel;
using test::await;
using test::DevServerFixture;
using test::LoginOutcome;

namespace {

// Two calls practically never give the same value, so a fresh one can serve as a new PIN's proof
// at setup and as a wrong PIN or wrong password elsewhere.
QString randomProof()
{
    return crypto::bytesToBase64(crypto::randomPublicBytes(32));
}

// Derives the keys again from the password, with the salt and cost settings of the account's own
// record. They have to come from that record: another salt or iteration count gives another hash,
// and setup would answer wrong_password.
QString authHashOf(const QString& password, const QJsonObject& vaultKeyRecord)
{
    const QJsonObject params = vaultKeyRecord.value(QStringLiteral("kdfParams")).toObject();
    const crypto::AccountKeys keys = crypto::deriveKeys(
        password, crypto::base64ToBytes(vaultKeyRecord.value(QStringLiteral("kdfSalt")).toString()),
        {params.value(QStringLiteral("memoryKib")).toDouble(), params.value(QStringLiteral("iterations")).toDouble(),
         params.value(QStringLiteral("parallelism")).toDouble()});
    return crypto::bytesToBase64(keys.authHash.view());
}

struct SignedIn
{
    QString token;
    QString deviceId;
    QString authHash;
};

// Signs in, then uses the new token to fetch the vault key record, which holds the salt and cost
// settings for the auth hash. The account must exist and must not ask for a second factor, since
// none is answered here.
SignedIn signIn(DevServerFixture& fixture, const QString& email)
{
    const LoginOutcome login = fixture.login(email, DevServerFixture::password());
    const engine::ApiResult record = await(fixture.api().vaultKey(login.token()));
    return {login.token(), login.deviceId(), authHashOf(DevServerFixture::password(), record.object())};
}

// A device with a PIN on an account that asks for a second factor, signed in once with a backup code.
struct PinDevice
{
    QString email;
    QString token;
    QString deviceId;
    // The proof registered at setup. Sending it counts as the right PIN, a different string as a
    // wrong one.
    QString pinAuth;
};

// The password step gives only a ticket for this account; the token and device id come from the
// second-factor answer. If PIN setup is refused the result is an empty PinDevice, because QVERIFY
// by default ends in a plain return and does not fit a function with a result.
PinDevice setUpPinDevice(DevServerFixture& fixture)
{
    const server::ProvisionedAccount amal =
        fixture.addAccount(QStringLiteral("amal@example.com"), [](server::NewAccount& options) {
            options.requireSecondFactor = true;
            options.backupCodes = 1;
        });
    const LoginOutcome login = fixture.login(amal.email, DevServerFixture::password());
    // One kind of proof is filled in, here the third field with the account's single backup code.
    // The PIN tests below leave that empty and fill the fourth.
    const engine::ApiResult opened =
        await(fixture.api().secondFactor({login.result.ticket, {}, amal.backupCodes.at(0), {}, {}, false}));
    PinDevice device{amal.email, opened.object().value(QStringLiteral("token")).toString(),
                     opened.object().value(QStringLiteral("deviceId")).toString(), randomProof()};
    const QString authHash =
        authHashOf(DevServerFixture::password(), await(fixture.api().vaultKey(device.token)).object());
    if (!await(fixture.api().pinSetup(device.token, authHash, device.pinAuth)).ok)
        return {};
    return device;
}

// A missing field gives an empty string: value() returns undefined for an unknown key, and
// toString() falls back to an empty one.
QString share(const engine::ApiResult& result)
{
    return result.object().value(QStringLiteral("serverShare")).toString();
}

} // namespace

class TestDevServerPin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The whole client path once: the PIN proof releases the share that, with the PIN, opens the vault key.
    void pinUnlocksTheVaultKey()
    {
        DevServerFixture fixture;
        fixture.addAccount(QStringLiteral("amal@example.com"));
        const LoginOutcome login = fixture.login(QStringLiteral("amal@example.com"), DevServerFixture::password());
        const QJsonObject record = await(fixture.api().vaultKey(login.token())).object();
        const crypto::WrappedVaultKey wrapped{
            crypto::base64ToBytes(record.value(QStringLiteral("wrapIv")).toString()),
            crypto::base64ToBytes(record.value(QStringLiteral("wrappedVaultKey")).toString()),
            crypto::base64ToBytes(record.value(QStringLiteral("wrapTag")).toString())};

        const QByteArray salt = crypto::pin::generatePinSalt();
        // This key has two uses: the proof for the server is derived from it, and together with
        // the server's share it gives the key that wraps the vault key. Neither the PIN nor this
        // key is sent.
        const crypto::SecretBytes pinKey = crypto::pin::derivePinKey(QStringLiteral("0000"), salt);
        const QString pinAuth = crypto::bytesToBase64(crypto::pin::derivePinAuth(pinKey).view());
        const engine::ApiResult setup =
            await(fixture.api().pinSetup(login.token(), authHashOf(DevServerFixture::password(), record), pinAuth));
        QVERIFY2(setup.ok, qPrintable(setup.code));
        // Possible only after setup has answered, as the server's share goes into the wrap key.
        // The password's key opens the vault key, which is then sealed again for the PIN.
        const crypto::PinBlob blob = crypto::pin::wrapVaultKeyForPin(
            login.encKey, wrapped, crypto::pin::derivePinWrapKey(pinKey, crypto::base64ToSecretBytes(share(setup))),
            login.deviceId(), salt);

        // The share is fetched anew instead of reusing the one from setup. If the two differed, so
        // would the wrap key, and the blob would not open.
        const engine::ApiResult unlock = await(fixture.api().pinUnlock(login.token(), pinAuth));
        QVERIFY(unlock.ok);
        const crypto::KeyHandle vaultKey = crypto::pin::unwrapVaultKeyWithPin(
            crypto::pin::derivePinWrapKey(pinKey, crypto::base64ToSecretBytes(share(unlock))), blob);
        QVERIFY(!vaultKey.isNull());
    }

    void setupNeedsThePasswordAndNoPin()
    {
        DevServerFixture fixture;
        fixture.addAccount(QStringLiteral("amal@example.com"));
        const SignedIn session = signIn(fixture, QStringLiteral("amal@example.com"));
        // The first random value stands where the auth hash belongs and plays the wrong password.
        // The refusal must leave no PIN behind, or the next setup would answer pin_exists.
        const engine::ApiResult wrong = await(fixture.api().pinSetup(session.token, randomProof(), randomProof()));
        QCOMPARE(wrong.status, 403);
        QCOMPARE(wrong.code, QStringLiteral("wrong_password"));

        const engine::ApiResult first = await(fixture.api().pinSetup(session.token, session.authHash, randomProof()));
        QVERIFY(first.ok);
        QCOMPARE(crypto::base64ToBytes(share(first)).size(), 32);
        // The right password does not replace an existing PIN; it has to be disabled first.
        QCOMPARE(await(fixture.api().pinSetup(session.token, session.authHash, randomProof())).code,
                 QStringLiteral("pin_exists"));

        QVERIFY(await(fixture.api().pinDisable(session.token)).ok);
        // A new setup has to issue a new share, so a blob sealed with the old one does not open
        // with it.
        const engine::ApiResult again = await(fixture.api().pinSetup(session.token, session.authHash, randomProof()));
        QVERIFY(again.ok);
        QVERIFY(share(again) != share(first));
    }

    void wrongPinsCountDownToLock()
    {
        DevServerFixture fixture;
        fixture.addAccount(QStringLiteral("amal@example.com"));
        const SignedIn session = signIn(fixture, QStringLiteral("amal@example.com"));
        const QString pinAuth = randomProof();
        const QString serverShare = share(await(fixture.api().pinSetup(session.token, session.authHash, pinAuth)));
        // A wrong proof uses up one of five attempts, so the calls below cannot be reordered or
        // repeated freely.
        const auto tryPin = [&](const QString& proof) {
            return await(fixture.api().pinUnlock(session.token, proof));
        };

        QCOMPARE(tryPin(randomProof()).attemptsLeft, 4);
        QCOMPARE(tryPin(randomProof()).attemptsLeft, 3);
        // The right PIN forgives earlier mistakes.
        QCOMPARE(share(tryPin(pinAuth)), serverShare);
        // Counting starts from five again after the right PIN. Without that reset, with 3 left,
        // these misses would leave 2 and 1 and the third would already lock.
        for (const qint64 left : {4, 3, 2, 1}) {
            const engine::ApiResult wrong = tryPin(randomProof());
            QCOMPARE(wrong.code, QStringLiteral("invalid_pin"));
            QCOMPARE(wrong.attemptsLeft, left);
        }
        // The miss that would leave 0 is reported as the lock itself, with its own code and no
        // number, so a client does not get to see 0.
        const engine::ApiResult fifth = tryPin(randomProof());
        QCOMPARE(fifth.code, QStringLiteral("pin_locked"));
        QCOMPARE(fifth.attemptsLeft, std::nullopt);
        // The PIN is off now: even the right one no longer releases the share.
        QCOMPARE(tryPin(pinAuth).code, QStringLiteral("pin_locked"));
        // A locked PIN needs no disable first, unlike a working one: setup with the password goes
        // through at once.
        QVERIFY(await(fixture.api().pinSetup(session.token, session.authHash, pinAuth)).ok);
    }

    void pinServesAsSecondFactorOnItsDevice()
    {
        DevServerFixture fixture;
        const PinDevice pin = setUpPinDevice(fixture);
        // A login that names no device is not offered the PIN, although the account has a device
        // with one. Passing that device's id adds it to the methods.
        QCOMPARE(fixture.login(pin.email, DevServerFixture::password()).result.methods,
                 QStringList{QStringLiteral("email")});
        const LoginOutcome onDevice = fixture.login(pin.email, DevServerFixture::password(), pin.deviceId);
        QCOMPARE(onDevice.result.methods, QStringList({QStringLiteral("email"), QStringLiteral("pin")}));

        // Unlock and the second factor share one count.
        engine::SecondFactorRequest byPin{onDevice.result.ticket, {}, {}, randomProof(), {}, false};
        const engine::ApiResult wrong = await(fixture.api().secondFactor(byPin));
        QCOMPARE(wrong.code, QStringLiteral("invalid_pin"));
        QCOMPARE(wrong.attemptsLeft, 4);
        QCOMPARE(await(fixture.api().pinUnlock(pin.token, randomProof())).attemptsLeft, 3);

        // The wrong proof did not use up the ticket, so the same request can go out again with
        // only the proof changed.
        byPin.pinAuth = pin.pinAuth;
        const engine::ApiResult session = await(fixture.api().secondFactor(byPin));
        QVERIFY2(session.ok, qPrintable(session.code));
        // The session continues on the device that holds the PIN and does not register a new one.
        QCOMPARE(session.object().value(QStringLiteral("deviceId")).toString(), pin.deviceId);
        // The right PIN clears the count here as well: the next miss leaves 4, where it would
        // otherwise leave 2.
        QCOMPARE(await(fixture.api().pinUnlock(pin.token, randomProof())).attemptsLeft, 4);
    }

    void pinLockedThroughTheSecondFactor()
    {
        DevServerFixture fixture;
        const PinDevice pin = setUpPinDevice(fixture);
        // Four misses leave one attempt, so the wrong proof sent as a second factor below is the
        // fifth and locks the PIN.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(await(fixture.api().pinUnlock(pin.token, randomProof())).code, QStringLiteral("invalid_pin"));
        const LoginOutcome onDevice = fixture.login(pin.email, DevServerFixture::password(), pin.deviceId);
        engine::SecondFactorRequest byPin{onDevice.result.ticket, {}, {}, randomProof(), {}, false};
        QCOMPARE(await(fixture.api().secondFactor(byPin)).code, QStringLiteral("pin_locked"));

        // The lock holds for the right proof too, and the next login from this device no longer
        // offers the PIN as a method.
        byPin.pinAuth = pin.pinAuth;
        QCOMPARE(await(fixture.api().secondFactor(byPin)).code, QStringLiteral("pin_locked"));
        QCOMPARE(fixture.login(pin.email, DevServerFixture::password(), pin.deviceId).result.methods,
                 QStringList{QStringLiteral("email")});
    }

    void helloShareUntilTurnedOff()
    {
        DevServerFixture fixture;
        fixture.addAccount(QStringLiteral("amal@example.com"));
        const SignedIn session = signIn(fixture, QStringLiteral("amal@example.com"));
        const engine::ApiResult wrong = await(fixture.hello().helloSetup(session.token, randomProof()));
        QCOMPARE(wrong.status, 403);
        QCOMPARE(wrong.code, QStringLiteral("wrong_password"));
        // Unlock answers 410 while no share is set up. Here this also shows that the refused setup
        // just above stored nothing.
        QCOMPARE(await(fixture.hello().helloUnlock(session.token)).status, 410);

        const engine::ApiResult setup = await(fixture.hello().helloSetup(session.token, session.authHash));
        QVERIFY(setup.ok);
        // Unlike the PIN, this unlock takes only the session token, so there is no proof to get
        // wrong and no count to follow.
        const engine::ApiResult unlock = await(fixture.hello().helloUnlock(session.token));
        QVERIFY(unlock.ok);
        QCOMPARE(share(unlock), share(setup));

        QVERIFY(await(fixture.hello().helloDisable(session.token)).ok);
        const engine::ApiResult off = await(fixture.hello().helloUnlock(session.token));
        QCOMPARE(off.status, 410);
        QCOMPARE(off.code, QStringLiteral("hello_off"));
    }
};

QTEST_GUILESS_MAIN(TestDevServerPin)
#include "TestDevServerPin.moc"
