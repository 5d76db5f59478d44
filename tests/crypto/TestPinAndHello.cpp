/*
 * Checks two ways of reopening an account's vault key: with a PIN and with a Windows Hello
 * signature, both combined with a 32-byte server share. Each test provisions an account, rewraps
 * its vault key under a derived wrap key, and unwraps it again from the resulting blob. Failures
 * are compared as text made of an error code and a message, which shows whether an input was
 * refused up front or the decryption failed.
 */
#include "crypto/AccountKeys.h"
#include "crypto/EncryptedEnvelope.h"
#include "crypto/HelloCrypto.h"
#include "crypto/PinCrypto.h"
#include "crypto/Random.h"
#include "crypto/provision/AccountProvisioning.h"

#include "tests/support/CryptoErrorText.h"

#include <QTest>

using namespace tamrel::crypto;
using tamrel::test::cryptoErrorOf;

namespace {

// Uses the lowest memory and iteration limits so that provisioning an account in several tests
// stays quick. The PIN key does not follow this setting.
KdfParams minimumCost()
{
    return {KdfLimits::kMinMemoryKib, KdfLimits::kMinIterations, 1};
}

// Keeps the provisioned data next to the keys derived again from the password, as the wrapping
// calls need both: encKey to open the wrapped vault key, and the original vault key to compare
// against.
struct Account
{
    provision::ProvisionedAccount provisioned;
    AccountKeys keys;
};

Account makeAccount()
{
    provision::ProvisionedAccount provisioned = provision::provisionAccount(u"master", minimumCost());
    // Password, salt and cost must equal those used for provisioning; otherwise encKey would not
    // open wrappedVaultKey. The salt is read here, before provisioned is moved from.
    AccountKeys keys = deriveKeys(u"master", provisioned.kdfSalt, minimumCost());
    return {std::move(provisioned), std::move(keys)};
}

// Compares two keys by use, since an unwrapped vault key is not extractable and its bytes cannot
// be read. A probe sealed with the account's key opens under the same context just when vaultKey
// is the same key.
bool opensWhatTheAccountSealed(const Account& account, const KeyHandle& vaultKey)
{
    const EncryptedEnvelope probe = sealEnvelope(account.provisioned.vaultKey, "probe", "ctx");
    return openEnvelope(vaultKey, probe, "ctx").equals("probe");
}

} // namespace

class TestPinAndHello : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void acceptsOnlyFourAsciiDigits_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("valid");
        QTest::newRow("0000") << QStringLiteral("0000") << true;
        QTest::newRow("9271") << QStringLiteral("9271") << true;
        QTest::newRow("three") << QStringLiteral("123") << false;
        QTest::newRow("five") << QStringLiteral("12345") << false;
        QTest::newRow("letter") << QStringLiteral("12a4") << false;
        // These are four decimal digits to Unicode, so a check based on general digit properties
        // would let them through. Only 0 to 9 in ASCII count.
        QTest::newRow("arabic-indic") << QStringLiteral(u"\u0661\u0662\u0663\u0664") << false;
        QTest::newRow("fullwidth") << QStringLiteral(u"\uff11\uff12\uff13\uff14") << false;
        // A regular expression ending in $ may match before a final newline, so this row demands a
        // check of the whole string.
        QTest::newRow("trailing newline") << QStringLiteral("1234\n") << false;
    }

    void acceptsOnlyFourAsciiDigits()
    {
        QFETCH(QString, pin);
        QFETCH(bool, valid);
        QCOMPARE(pin::isValidPin(pin), valid);
        // The derivation repeats the check itself, so a caller that skips isValidPin still gets an
        // error and no key.
        if (!valid)
            QCOMPARE(cryptoErrorOf([&] { pin::derivePinKey(pin, pin::generatePinSalt()); }),
                     QStringLiteral("invalid-input PIN must be 4 digits"));
    }

    void pinUnlocksOnlyWithPinShareAndDevice()
    {
        const Account account = makeAccount();
        const QByteArray salt = pin::generatePinSalt();
        QCOMPARE(salt.size(), 16);
        const SecretBytes pinKey = pin::derivePinKey(u"0420", salt);
        // The PIN key is Argon2id of the PIN at the default cost, whatever the account uses.
        QVERIFY(pinKey.equals(deriveMasterKey(u"0420", salt, KdfParams::defaults()).view()));
        const SecretBytes pinAuth = pin::derivePinAuth(pinKey);
        QCOMPARE(pinAuth.size(), 32);
        // The authentication value is derived from the PIN key but must not be the key itself.
        QVERIFY(!pinAuth.equals(pinKey.view()));

        const SecretBytes share = randomBytes(32);
        // The vault key is not passed in: encKey opens the account's wrapped copy, and the result
        // is wrapped again under the key made from PIN key and share.
        const PinBlob blob =
            pin::wrapVaultKeyForPin(account.keys.encKey, account.provisioned.wrappedVaultKey,
                                    pin::derivePinWrapKey(pinKey, share), QStringLiteral("Device-A"), salt);
        // The device id is stored exactly as given, capitals included.
        QCOMPARE(blob.deviceId, QStringLiteral("Device-A"));
        QCOMPARE(blob.pinSalt, salt);
        QCOMPARE(blob.iv.size(), 12);
        QCOMPARE(blob.ciphertext.size(), 32);
        QCOMPARE(blob.tag.size(), 16);

        // The wrap key is derived afresh from the same inputs, which works because the derivation
        // is deterministic.
        const KeyHandle vaultKey = pin::unwrapVaultKeyWithPin(pin::derivePinWrapKey(pinKey, share), blob);
        QVERIFY(!vaultKey.isExtractable());
        QVERIFY(opensWhatTheAccountSealed(account, vaultKey));

        // A wrong PIN, a wrong share and a wrong device id must all give this same text, so the
        // error does not tell which one was wrong.
        const QString refused = QStringLiteral("decrypt-failed Could not unwrap the vault key with this PIN");
        const SecretBytes otherPinKey = pin::derivePinKey(u"0421", salt);
        QCOMPARE(cryptoErrorOf([&] { pin::unwrapVaultKeyWithPin(pin::derivePinWrapKey(otherPinKey, share), blob); }),
                 refused);
        QCOMPARE(
            cryptoErrorOf([&] { pin::unwrapVaultKeyWithPin(pin::derivePinWrapKey(pinKey, randomBytes(32)), blob); }),
            refused);
        // Only the label changes here, not the encrypted bytes. The refusal shows that the device
        // id is authenticated along with them.
        PinBlob otherDevice = blob;
        otherDevice.deviceId = QStringLiteral("device-a"); // not case-folded: another device
        QCOMPARE(cryptoErrorOf([&] { pin::unwrapVaultKeyWithPin(pin::derivePinWrapKey(pinKey, share), otherDevice); }),
                 refused);
        PinBlob wrongSize = blob;
        // 33 bytes instead of 32. All else is right, so the different error shows that sizes are
        // checked apart from decryption.
        wrongSize.ciphertext.append('x');
        QCOMPARE(cryptoErrorOf([&] { pin::unwrapVaultKeyWithPin(pin::derivePinWrapKey(pinKey, share), wrongSize); }),
                 QStringLiteral("invalid-input PIN blob has the wrong size"));
    }

    void pinChecksItsInputs()
    {
        const Account account = makeAccount();
        const SecretBytes pinKey = SecretBytes::copyOf(QByteArray(32, 'p'));
        QCOMPARE(cryptoErrorOf([] { pin::derivePinAuth(SecretBytes(31)); }),
                 QStringLiteral("invalid-input PIN key must be 32 bytes"));
        // Both arguments are too short; the PIN key is the one reported, which fixes the order of
        // the checks.
        QCOMPARE(cryptoErrorOf([] { pin::derivePinWrapKey(SecretBytes(31), SecretBytes(31)); }),
                 QStringLiteral("invalid-input PIN key must be 32 bytes"));
        // One byte too many is refused as well: the share must be exactly 32 bytes, with no
        // truncation.
        QCOMPARE(cryptoErrorOf([&] { pin::derivePinWrapKey(pinKey, SecretBytes(33)); }),
                 QStringLiteral("invalid-input Server share must be 32 bytes"));
        QCOMPARE(cryptoErrorOf([] { pin::derivePinKey(u"1234", QByteArray(15, 's')); }),
                 QStringLiteral("invalid-input KDF salt must be 16 bytes"));

        const KeyHandle wrapKey = pin::derivePinWrapKey(pinKey, SecretBytes::copyOf(QByteArray(32, 's')));
        WrappedVaultKey joined = account.provisioned.wrappedVaultKey;
        // Some interfaces return ciphertext and tag as one string. Here they must stay apart, so
        // the ciphertext with the tag appended is too long.
        joined.ciphertext += joined.tag;
        QCOMPARE(cryptoErrorOf([&] {
                     pin::wrapVaultKeyForPin(account.keys.encKey, joined, wrapKey, QStringLiteral("d"),
                                             QByteArray(16, 's'));
                 }),
                 QStringLiteral("invalid-input Wrapped vault key must be 32 bytes"));
        // Salt and cost are the account's own, so the password alone causes the failed unwrap.
        const AccountKeys wrongPassword = deriveKeys(u"not the master", account.provisioned.kdfSalt, minimumCost());
        QCOMPARE(cryptoErrorOf([&] {
                     pin::wrapVaultKeyForPin(wrongPassword.encKey, account.provisioned.wrappedVaultKey, wrapKey,
                                             QStringLiteral("d"), QByteArray(16, 's'));
                 }),
                 QStringLiteral("decrypt-failed Could not unwrap the vault key"));
    }

    // Unlike the PIN path, where "device-a" does not open a blob made for "Device-A", the Hello
    // path lower-cases the id when building the challenge, when wrapping and when unwrapping.
    void helloIgnoresTheCaseOfTheDeviceId()
    {
        const Account account = makeAccount();
        // The exact bytes are fixed, because a changed challenge would lead to a different
        // signature and so to a different wrap key.
        QCOMPARE(hello::challenge(u"DEVICE-A"), QByteArray("tamrel/v1/hello-challenge/device-a"));
        QCOMPARE(hello::challenge(u"DEVICE-A"), hello::challenge(u"device-a"));

        // Any fixed bytes serve as the signature, as long as wrapping and unwrapping use the same
        // ones.
        const SecretBytes signature = SecretBytes::copyOf(QByteArray(64, 'g'));
        const SecretBytes share = randomBytes(32);
        const HelloBlob blob = hello::wrap(account.keys.encKey, account.provisioned.wrappedVaultKey,
                                           hello::deriveWrapKey(signature, share), u"DEVICE-A");
        QCOMPARE(blob.deviceId, QStringLiteral("device-a"));
        HelloBlob upper = blob;
        upper.deviceId = QStringLiteral("Device-A");
        QVERIFY(opensWhatTheAccountSealed(account, hello::unwrap(hello::deriveWrapKey(signature, share), upper)));

        const QString refused = QStringLiteral("decrypt-failed Could not unwrap the vault key with Windows Hello");
        const SecretBytes otherSignature = SecretBytes::copyOf(QByteArray(64, 'h'));
        QCOMPARE(cryptoErrorOf([&] { hello::unwrap(hello::deriveWrapKey(otherSignature, share), blob); }), refused);
        HelloBlob otherDevice = blob;
        // Folding case does not make the id irrelevant: another name is still refused.
        otherDevice.deviceId = QStringLiteral("device-b");
        QCOMPARE(cryptoErrorOf([&] { hello::unwrap(hello::deriveWrapKey(signature, share), otherDevice); }), refused);
        HelloBlob wrongSize = blob;
        wrongSize.ciphertext.chop(1);
        QCOMPARE(cryptoErrorOf([&] { hello::unwrap(hello::deriveWrapKey(signature, share), wrongSize); }),
                 QStringLiteral("invalid-input Hello blob has the wrong size"));
    }

    void helloChecksItsInputs()
    {
        // Both inputs are short, and the signature is reported first. With a signature of 32
        // bytes, the next check moves on to the share.
        QCOMPARE(cryptoErrorOf([] { hello::deriveWrapKey(SecretBytes(31), SecretBytes(31)); }),
                 QStringLiteral("invalid-input Hello signature is too short"));
        QCOMPARE(cryptoErrorOf([] { hello::deriveWrapKey(SecretBytes(32), SecretBytes(31)); }),
                 QStringLiteral("invalid-input Server share must be 32 bytes"));
        // 32 bytes is the shortest signature accepted. It is a lower bound and not a fixed size,
        // since the 64-byte one above works too.
        QVERIFY(!hello::deriveWrapKey(SecretBytes(32), SecretBytes(32)).isNull());
    }
};

QTEST_GUILESS_MAIN(TestPinAndHello)
#include "TestPinAndHello.moc"
