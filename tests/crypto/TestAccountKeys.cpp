/*
 * Checks the path from a master password to the account's keys: Argon2id turns password and salt
 * into a 32-byte master key, which is expanded into an authentication hash and an encryption key,
 * and the latter unwraps the vault key. The Argon2id back ends are tested first, against a
 * published vector and each other, so later tests can use one as a reference. Failures are
 * compared as text holding the error code and message, which pins the order of the checks as well
 * as their outcome.
 */
#include "crypto/AccountKeys.h"
#include "crypto/Argon2id.h"
#include "crypto/Encoding.h"
#include "crypto/provision/AccountProvisioning.h"

#include "tests/support/CryptoErrorText.h"

#include <QTest>

using namespace tamrel::crypto;
using tamrel::test::cryptoErrorOf;

namespace {

// The smallest cost the limits accept keeps these tests fast; the defaults are exercised once.
KdfParams minimumCost()
{
    // The members are memory in KiB, iterations and parallelism, in that order. Tests that spell
    // the same cost out as 19456, 2 and 1 must change along with these limits.
    return {KdfLimits::kMinMemoryKib, KdfLimits::kMinIterations, 1};
}

const QByteArray kSalt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

} // namespace

class TestAccountKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // RFC 9106, section 5.3 (Argon2id, version 0x13).
    void argon2idMatchesRfc9106()
    {
        // The numbers are 32 KiB of memory, 3 iterations and 4 lanes, followed by the secret and
        // the associated data. That memory is far below what deriveKeys accepts, so the range
        // limits must not be enforced in this back end.
        const SecretBytes tag = argon2::withLibargon2(QByteArray(32, '\x01'), QByteArray(16, '\x02'), 32, 3, 4,
                                                      QByteArray(8, '\x03'), QByteArray(12, '\x04'));
        QCOMPARE(tag.view(), QByteArrayView(QByteArray::fromHex(
                                 "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659")));
    }

    void bothBackEndsAgreeOnOneLane()
    {
        // libsodium's Argon2id has a single lane and takes no parallelism argument, so the
        // reference call passes 1. The empty password must work at this level, although deriveKeys
        // refuses it; the last one is two Arabic letters in UTF-8.
        for (const char* password : {"correct horse", "", "\xd8\xb3\xd8\xb1"}) {
            const SecretBytes sodium = argon2::withLibsodium(password, kSalt, 19456, 2);
            const SecretBytes reference = argon2::withLibargon2(password, kSalt, 19456, 2, 1);
            QVERIFY(sodium.equals(reference.view()));
        }
    }

    void checksParametersInOrder_data()
    {
        // The cost columns are doubles so that fractions and NaN can reach the range checks
        // instead of being lost in a conversion to an integer.
        QTest::addColumn<double>("memoryKib");
        QTest::addColumn<double>("iterations");
        QTest::addColumn<double>("parallelism");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("saltBytes");
        QTest::addColumn<QString>("error");
        const QString memory = QStringLiteral("kdf-params KDF parameter \"memoryKib\" is out of range");
        const QString iterations = QStringLiteral("kdf-params KDF parameter \"iterations\" is out of range");
        const QString parallelism = QStringLiteral("kdf-params KDF parameter \"parallelism\" is out of range");
        const QString pw = QStringLiteral("pw");
        // Each bound is tested one step outside: 19455 against the minimum of 19456, and 1048577
        // against the maximum of 1048576.
        QTest::newRow("memory below") << 19455.0 << 2.0 << 1.0 << pw << 16 << memory;
        QTest::newRow("memory above") << 1048577.0 << 2.0 << 1.0 << pw << 16 << memory;
        QTest::newRow("memory fractional") << 19456.5 << 2.0 << 1.0 << pw << 16 << memory;
        QTest::newRow("iterations 1") << 19456.0 << 1.0 << 1.0 << pw << 16 << iterations;
        QTest::newRow("iterations 11") << 19456.0 << 11.0 << 1.0 << pw << 16 << iterations;
        QTest::newRow("iterations 2.5") << 19456.0 << 2.5 << 1.0 << pw << 16 << iterations;
        // Every ordered comparison with NaN is false, so a check that only asks whether the value
        // is below the minimum or above the maximum would let it through.
        QTest::newRow("iterations NaN") << 19456.0 << qQNaN() << 1.0 << pw << 16 << iterations;
        QTest::newRow("parallelism 0") << 19456.0 << 2.0 << 0.0 << pw << 16 << parallelism;
        QTest::newRow("parallelism 5") << 19456.0 << 2.0 << 5.0 << pw << 16 << parallelism;
        // Memory and iterations are both out of range here, and the error must name memory.
        QTest::newRow("memory named first") << 1.0 << 1.0 << 1.0 << pw << 16 << memory;
        QTest::newRow("parameters before empty password") << 1.0 << 2.0 << 1.0 << QString() << 16 << memory;
        QTest::newRow("empty password") << 19456.0 << 2.0 << 1.0 << QString() << 16
                                        << QStringLiteral("invalid-input Master password is empty");
        // Both the password and the salt are bad in this row; swapping those two checks would
        // change the message.
        QTest::newRow("password before salt")
            << 19456.0 << 2.0 << 1.0 << QString() << 15 << QStringLiteral("invalid-input Master password is empty");
        QTest::newRow("15-byte salt") << 19456.0 << 2.0 << 1.0 << pw << 15
                                      << QStringLiteral("invalid-input KDF salt must be 16 bytes");
        QTest::newRow("17-byte salt") << 19456.0 << 2.0 << 1.0 << pw << 17
                                      << QStringLiteral("invalid-input KDF salt must be 16 bytes");
    }

    void checksParametersInOrder()
    {
        QFETCH(double, memoryKib);
        QFETCH(double, iterations);
        QFETCH(double, parallelism);
        QFETCH(QString, password);
        QFETCH(int, saltBytes);
        QFETCH(QString, error);
        QCOMPARE(cryptoErrorOf([&] {
                     deriveKeys(password, QByteArray(saltBytes, 's'), {memoryKib, iterations, parallelism});
                 }),
                 error);
    }

    void acceptsTheLimitsThemselves()
    {
        // Iterations and parallelism sit at their maximum together, with memory at its minimum to
        // limit the work. Four lanes are more than libsodium can compute.
        QCOMPARE(deriveMasterKey(u"pw", kSalt, {19456, 10, 4}).size(), 32);
        // 1048576 KiB is 1 GiB, so the machine running the tests must be able to provide that much
        // for this one derivation.
        QCOMPARE(deriveMasterKey(u"pw", kSalt, {1048576, 2, 1}).size(), 32);
        QCOMPARE(deriveMasterKey(u"pw", kSalt, KdfParams::defaults()).size(), 32);
    }

    void normalisesThePasswordToNfkc()
    {
        // U+FB01 is the single-character "fi" ligature, which NFKC splits into "f" and "i", so
        // both spellings must give one key. Without this, the same password typed on different
        // systems could lock a user out.
        const SecretBytes ligature = deriveMasterKey(u"\uFB01sh", kSalt, minimumCost());
        const SecretBytes plain = deriveMasterKey(u"fish", kSalt, minimumCost());
        QVERIFY(ligature.equals(plain.view()));
        // Normalisation must not fold case: one capital letter has to give another key.
        QVERIFY(!deriveMasterKey(u"fisH", kSalt, minimumCost()).equals(plain.view()));
        // The master key is plain Argon2id over the UTF-8 of the normalised password.
        QVERIFY(plain.equals(argon2::withLibargon2("fish", kSalt, 19456, 2, 1).view()));
    }

    void expandsOnlyA32ByteMasterKey()
    {
        QCOMPARE(cryptoErrorOf([] { expandMasterKey(SecretBytes(31)); }),
                 QStringLiteral("invalid-input Master key must be 32 bytes"));
        const AccountKeys keys = expandMasterKey(SecretBytes::copyOf(QByteArray(32, 'm')));
        QCOMPARE(keys.authHash.size(), 32);
        QVERIFY(keys.encKey.allows(KeyUsage::UnwrapKey));
        QVERIFY(!keys.encKey.isExtractable());
        // Base64 writes 4 characters for each started group of 3 bytes: 32 bytes make 11 groups,
        // hence 44.
        QCOMPARE(bytesToBase64(keys.authHash.view()).size(), 44);
    }

    void unwrapsTheProvisionedVaultKeyOnlyWithThePassword()
    {
        const provision::ProvisionedAccount account = provision::provisionAccount(u"correct horse", minimumCost());
        // The same password, salt and cost as at provisioning are needed to arrive at the same
        // keys; a change in any of them breaks the unwrap below.
        const AccountKeys keys = deriveKeys(u"correct horse", account.kdfSalt, minimumCost());
        QVERIFY(keys.authHash.equals(account.authHash.view()));

        const KeyHandle vaultKey = unwrapVaultKey(keys.encKey, account.wrappedVaultKey);
        QVERIFY(!vaultKey.isExtractable());
        QVERIFY(vaultKey.allows(KeyUsage::Encrypt) && vaultKey.allows(KeyUsage::Decrypt));
        // The unwrapped key is not extractable, so its bytes can't be compared. Sealing with the
        // provisioned key and opening with the unwrapped one shows that they match, provided both
        // calls pass the same context.
        const EncryptedEnvelope probe = sealEnvelope(account.vaultKey, "probe", "ctx");
        QCOMPARE(openEnvelope(vaultKey, probe, "ctx").view(), QByteArrayView("probe"));

        const AccountKeys wrong = deriveKeys(u"correct horsf", account.kdfSalt, minimumCost());
        QVERIFY(!wrong.authHash.equals(account.authHash.view()));
        // A wrong password is noticed when the unwrap fails; it must never yield a usable but
        // different key.
        QCOMPARE(cryptoErrorOf([&] { unwrapVaultKey(wrong.encKey, account.wrappedVaultKey); }),
                 QStringLiteral("decrypt-failed Could not unwrap the vault key"));
    }

    void checksTheWrappedKeyShapeFirst_data()
    {
        QTest::addColumn<int>("ciphertextBytes");
        QTest::addColumn<int>("ivBytes");
        QTest::addColumn<QString>("error");
        // 48 is the 32-byte key plus a 16-byte tag. The tag has its own field, so a ciphertext
        // that still carries it must be refused.
        QTest::newRow("joined with its tag")
            << 48 << 12 << QStringLiteral("invalid-input Wrapped vault key must be 32 bytes");
        QTest::newRow("short") << 31 << 12 << QStringLiteral("invalid-input Wrapped vault key must be 32 bytes");
        // The ciphertext has the right length here, so that the IV check is the one that fails.
        QTest::newRow("bad iv") << 32 << 11 << QStringLiteral("invalid-input IV must be 12 bytes");
    }

    void checksTheWrappedKeyShapeFirst()
    {
        QFETCH(int, ciphertextBytes);
        QFETCH(int, ivBytes);
        QFETCH(QString, error);
        const AccountKeys keys = expandMasterKey(SecretBytes::copyOf(QByteArray(32, 'm')));
        // The initialiser takes the IV before the ciphertext, the reverse of the table's columns.
        // Both are byte arrays, so a swap would still compile. The filler content could not
        // decrypt, so a shape error shows that the lengths were checked before decryption.
        const WrappedVaultKey wrapped{QByteArray(ivBytes, 'i'), QByteArray(ciphertextBytes, 'c'), QByteArray(16, 't')};
        QCOMPARE(cryptoErrorOf([&] { unwrapVaultKey(keys.encKey, wrapped); }), error);
    }
};

QTEST_GUILESS_MAIN(TestAccountKeys)
#include "TestAccountKeys.moc"
