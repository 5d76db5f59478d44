/*
 * Checks the chain that shares a collection: the vault key opens the member's private key, that
 * key opens the sealed collection key, and the collection key opens names and items. Each link is
 * bound to a context string naming what it belongs to, so data moved elsewhere must fail to open.
 * Some inputs are built directly with OpenSSL, which keeps the client code from being tested just
 * against itself. The failure tests build valid arguments, let a table row alter them through a
 * function, and compare the resulting error text.
 */
#include "crypto/EncryptedEnvelope.h"
#include "crypto/Hkdf.h"
#include "crypto/ItemCrypto.h"
#include "crypto/SharingCrypto.h"
#include "crypto/provision/ContentKeys.h"
#include "crypto/provision/SharingProvisioning.h"

#include "tests/support/CryptoErrorText.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QTest>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>

#include <functional>
#include <memory>

using namespace tamrel::crypto;
using namespace tamrel::crypto::sharing;
using tamrel::test::cryptoErrorOf;

namespace {

// Upper-case on purpose: every use must lower-case it.
const QString kCollection = QStringLiteral("6F9619FF-8B86-4011-B42D-00CF4FC964FF");
// Already in lower case and a valid v4 id, so rows that use it fail because of the mismatch and
// not because of its form.
const QString kOtherCollection = QStringLiteral("3b241101-e2bb-4255-8caf-4136c566a962");
const QString kItem = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
const QString kOtherItem = QStringLiteral("9c5b94b1-35ad-49bb-b118-8e8fc24abf80");
// The mixed case is deliberate: user ids must enter contexts unchanged, and lower-casing one would
// show.
const QString kUser = QStringLiteral("User-42");

// A wrong key, a wrong context and damaged data all share this text. The code before the first
// space separates failed decryption from refused input.
const QString kSealedKeyRefused = QStringLiteral("decrypt-failed Could not open the sealed key");
const QString kPrivateKeyRefused = QStringLiteral("decrypt-failed Could not decrypt the private key");
const QString kNotP256 = QStringLiteral("invalid-input The private key is not a P-256 key");
const QString kDecryptionFailed = QStringLiteral("decrypt-failed Decryption failed");

// Lets unique_ptr release the key with OpenSSL's own function, since it cannot be deleted like a
// C++ object.
struct PkeyDeleter
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// Keys and encodings made straight with OpenSSL, so the tests do not lean on the code under test.
Pkey generateKey(const char* algorithm, const char* group = nullptr)
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_name(nullptr, algorithm, nullptr), &EVP_PKEY_CTX_free);
    // Must start as null so that EVP_PKEY_generate allocates a new key, which the returned Pkey
    // then owns.
    EVP_PKEY* key = nullptr;
    // The steps depend on each other, and || stops at the first failure. The group is set just for
    // EC keys; X25519 has no group to choose.
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        (group && EVP_PKEY_CTX_set_group_name(context.get(), group) != 1) ||
        EVP_PKEY_generate(context.get(), &key) != 1)
        qFatal("could not generate a test key");
    return Pkey(key);
}

// "PrivateKeyInfo" is PKCS#8; "type-specific" is the bare SEC1 structure of an EC key.
QByteArray privateKeyDer(EVP_PKEY* key, const char* structure = "PrivateKeyInfo")
{
    std::unique_ptr<OSSL_ENCODER_CTX, decltype(&OSSL_ENCODER_CTX_free)> encoder(
        OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_KEYPAIR, "DER", structure, nullptr), &OSSL_ENCODER_CTX_free);
    // A null pointer asks the encoder to allocate the buffer. The bytes are copied into the
    // QByteArray before that buffer is freed.
    unsigned char* data = nullptr;
    size_t length = 0;
    if (!encoder || OSSL_ENCODER_to_data(encoder.get(), &data, &length) != 1)
        qFatal("could not encode a test key");
    QByteArray der(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
    OPENSSL_free(data);
    return der;
}

QByteArray publicPoint(EVP_PKEY* key)
{
    // An uncompressed P-256 point is one prefix byte and two 32-byte coordinates, 65 bytes in all.
    QByteArray point(65, '\0');
    size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                        reinterpret_cast<unsigned char*>(point.data()), 65, &length) != 1 ||
        length != 65)
        qFatal("could not export a test point");
    return point;
}

// Plain ECDH. Both sides reach the same 32 bytes, the sealer with the ephemeral private key and
// the member with their own.
SecretBytes agree(EVP_PKEY* own, EVP_PKEY* peer)
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_pkey(nullptr, own, nullptr), &EVP_PKEY_CTX_free);
    SecretBytes secret(32);
    // On input this is the room in the buffer, on output the bytes written, so it has to be set
    // before the call and checked after it.
    size_t length = 32;
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 || EVP_PKEY_derive_set_peer(context.get(), peer) != 1 ||
        EVP_PKEY_derive(context.get(), secret.data(), &length) != 1 || length != 32)
        qFatal("could not agree on a test secret");
    return secret;
}

// Seals raw key bytes to `member` as a sharing peer does, written out independently of the provisioning
// code. Key wrapping is plain AES-GCM sealing, so this can also seal a key of the wrong length.
SealedKey sealByHand(EVP_PKEY* member, QByteArrayView rawKey, const QString& context)
{
    // A new key pair for each call, so even the same key sealed twice yields different envelopes.
    const Pkey ephemeral = generateKey("EC", "P-256");
    const QByteArray ephemeralPoint = publicPoint(ephemeral.get());
    const SecretBytes secret = agree(ephemeral.get(), member);
    // Both public points enter the derivation, the ephemeral one first. The opener must join them
    // in the same order or it gets another wrap key.
    SecretBytes wrapBytes = hkdfBytes(secret.view(), ephemeralPoint + publicPoint(member), "tamrel/v1/share-wrap", 32);
    const KeyHandle wrapAsContentKey = provision::importContentKey(std::move(wrapBytes), false);
    const EncryptedEnvelope wrapped = sealEnvelope(wrapAsContentKey, rawKey, context.toUtf8());
    return {ephemeralPoint, wrapped.iv, wrapped.ciphertext, wrapped.tag};
}

// Seals any plaintext as if it were the user's private key, so a test can reach the checks that
// follow a successful decryption.
EncryptedEnvelope sealPrivateKey(const KeyHandle& vaultKey, const QString& userId, QByteArrayView pkcs8)
{
    return sealEnvelope(vaultKey, pkcs8, (QStringLiteral("tamrel/v1/private-key/") + userId).toUtf8());
}

// Both ids are lower-cased, matching what the code under test does; otherwise a body sealed here
// would fail to decrypt instead of reaching the JSON check.
QByteArray sharedItemContext(const QString& collectionId, const QString& itemId)
{
    return (QStringLiteral("tamrel/v1/shared-item/") + collectionId.toLower() + u'/' + itemId.toLower()).toUtf8();
}

// The name contains a letter outside ASCII, so the round trip also exercises the UTF-8 encoding.
QJsonObject login()
{
    return {{QStringLiteral("kind"), QStringLiteral("login")},
            {QStringLiteral("name"), QStringLiteral(u"Büro-Router")},
            {QStringLiteral("password"), QStringLiteral("hunter2")}};
}

// Holds the arguments of one unlock call as values, so a row can alter them without touching the
// members shared by all tests. The two structs below do the same for their calls.
struct UnlockAttempt
{
    KeyHandle vaultKey;
    QString userId;
    PrivateKeyRecord record;
};
using UnlockFault = std::function<void(UnlockAttempt&)>;

struct OpenAttempt
{
    SealedKey sealed;
    QByteArray ownPublicKey;
    QString context;
};
using OpenFault = std::function<void(OpenAttempt&)>;

struct ItemAttempt
{
    QString collectionId;
    SealedItem sealed;
};
using ItemFault = std::function<void(ItemAttempt&)>;

} // namespace

// The aliases are needed here as well as for readability: the functions are stored in table
// columns, so their types must be known to Qt's meta-type system.
Q_DECLARE_METATYPE(UnlockFault)
Q_DECLARE_METATYPE(OpenFault)
Q_DECLARE_METATYPE(ItemFault)

class TestSharingCrypto : public QObject
{
    Q_OBJECT

    // A member whose key pair the test made itself, and one collection shared with it.
    KeyHandle m_vaultKey = provision::newContentKey(false);
    // Members are initialised in the order of declaration. The point needs the key pair, and the
    // record needs the vault key, the key pair and the point, so this order must stay.
    Pkey m_member = generateKey("EC", "P-256");
    QByteArray m_memberPoint = publicPoint(m_member.get());
    PrivateKeyRecord m_record{m_memberPoint, sealPrivateKey(m_vaultKey, kUser, privateKeyDer(m_member.get()))};
    KeyHandle m_collectionKey = provision::newContentKey(true);

private Q_SLOTS:
    void provisionedKeysOpenOnTheClient()
    {
        // Uses a vault key of its own, apart from the shared one, so the whole chain starts from
        // provisioning.
        const KeyHandle vaultKey = provision::newContentKey(false);
        const PrivateKeyRecord record = provision::generateKeyPair(vaultKey, kUser);
        QCOMPARE(record.publicKey.size(), 65);
        QCOMPARE(record.publicKey.front(), '\x04');
        const KeyHandle privateKey = unlockPrivateKey(vaultKey, kUser, record);
        QCOMPARE(privateKey.algorithm(), KeyAlgorithm::EcdhP256Private);
        // The unlocked key can agree on secrets but not decrypt, and its bytes cannot be exported.
        QVERIFY(privateKey.allows(KeyUsage::DeriveBits) && !privateKey.allows(KeyUsage::Decrypt));
        QVERIFY(!privateKey.isExtractable());

        const QString context = collectionKeyContext(kCollection, kUser, 2);
        const SealedKey sealed = provision::sealCollectionKey(m_collectionKey, record.publicKey, context);
        QCOMPARE(sealed.ephemeralPublicKey.size(), 65);
        // Sealing again with the same inputs must use a new ephemeral key.
        QVERIFY(provision::sealCollectionKey(m_collectionKey, record.publicKey, context).ephemeralPublicKey !=
                sealed.ephemeralPublicKey);
        const KeyHandle opened = openSealedKey(privateKey, record.publicKey, sealed, context);
        QVERIFY(opened.allows(KeyUsage::Encrypt) && opened.allows(KeyUsage::Decrypt));
        QVERIFY(!opened.allows(KeyUsage::WrapKey) && !opened.isExtractable());

        // The opened key is the collection key: what one seals, the other opens.
        const QString name = QStringLiteral(u"Équipe ✓ \U0001F511");
        const EncryptedEnvelope sealedName = provision::sealCollectionName(m_collectionKey, kCollection, name);
        // The name was sealed with the id in capitals and is opened with it in lower case, which
        // works just if both sides fold it.
        QCOMPARE(openCollectionName(opened, kCollection.toLower(), sealedName), name);

        // This goes the other way: the opened key seals and the original opens, so the two are
        // shown to be equal in both directions.
        const SealedItem item = sealSharedItem(opened, kCollection, kItem, login());
        QCOMPARE(item.id, kItem.toLower());
        QCOMPARE(openSharedItem(m_collectionKey, kCollection, item), QJsonValue(login()));
        const QByteArray nameContext =
            (QStringLiteral("tamrel/v1/shared-name/") + kCollection.toLower() + u'/' + item.id).toUtf8();
        // The item's name is sealed separately from the body, under its own context, as bare UTF-8
        // text without JSON quotes.
        QCOMPARE(openEnvelope(m_collectionKey, item.name, nameContext).view(),
                 QByteArrayView(QStringLiteral(u"Büro-Router").toUtf8()));
    }

    void openSealedKeyMatchesAnIndependentSealer_data()
    {
        QTest::addColumn<int>("keyBytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("32-byte key") << 32 << QString();
        // A short key must never turn into AES-128.
        QTest::newRow("16-byte key") << 16 << kSealedKeyRefused;
        // An empty key still makes a valid envelope with a tag. It must be refused for its length
        // once it has been opened.
        QTest::newRow("empty key") << 0 << kSealedKeyRefused;
    }

    void openSealedKeyMatchesAnIndependentSealer()
    {
        QFETCH(int, keyBytes);
        QFETCH(QString, expected);
        QByteArray raw(keyBytes, '\0');
        // Counting up from 0xA0 makes all bytes differ, so a shortened or reordered key would not
        // match.
        for (int i = 0; i < keyBytes; ++i)
            raw[i] = static_cast<char>(0xA0 + i);
        const QString context = collectionKeyContext(kCollection, kUser, 1);
        const SealedKey sealed = sealByHand(m_member.get(), raw, context);
        const KeyHandle privateKey = unlockPrivateKey(m_vaultKey, kUser, m_record);
        // These rows decrypt correctly, since the sealer used the right keys and context. What is
        // refused is the length of the result, with the same text as a failed decryption.
        if (!expected.isEmpty()) {
            QCOMPARE(cryptoErrorOf([&] { openSealedKey(privateKey, m_memberPoint, sealed, context); }), expected);
            return;
        }
        const KeyHandle opened = openSealedKey(privateKey, m_memberPoint, sealed, context);
        // The opened key cannot be exported, so equality is shown by sealing with it and opening
        // with a key imported from the raw bytes.
        const EncryptedEnvelope probe = sealEnvelope(opened, "probe", "aad");
        const KeyHandle expectedKey = provision::importContentKey(SecretBytes::copyOf(raw), false);
        QCOMPARE(openEnvelope(expectedKey, probe, "aad").view(), QByteArrayView("probe"));
    }

    void openSealedKeyFailures_data()
    {
        QTest::addColumn<OpenFault>("fault");
        QTest::addColumn<QString>("expected");
        // The returned function runs after this slot has ended and captures string views, not
        // copies. Arguments must therefore be literals or file-level constants, which are still
        // there at that time.
        const auto context = [](QStringView collection, QStringView member, qint64 version) {
            return [=](OpenAttempt& a) {
                a.context = collectionKeyContext(collection, member, version);
            };
        };
        QTest::newRow("context for another member")
            << OpenFault(context(kCollection, u"User-43", 1)) << kSealedKeyRefused;
        QTest::newRow("member id in other case") << OpenFault(context(kCollection, u"user-42", 1)) << kSealedKeyRefused;
        QTest::newRow("context for another version") << OpenFault(context(kCollection, kUser, 2)) << kSealedKeyRefused;
        QTest::newRow("context for another collection")
            << OpenFault(context(kOtherCollection, kUser, 1)) << kSealedKeyRefused;
        // The member's own public point is part of the key derivation, so a wrong one spoils the
        // wrap key even though the private key is right.
        QTest::newRow("other own public key")
            << OpenFault([](OpenAttempt& a) { a.ownPublicKey = publicPoint(generateKey("EC", "P-256").get()); })
            << kSealedKeyRefused;
        // The new point is well formed and passes the checks on its encoding, but it leads to a
        // different shared secret.
        QTest::newRow("another valid ephemeral key") << OpenFault([](OpenAttempt& a) {
            a.sealed.ephemeralPublicKey = publicPoint(generateKey("EC", "P-256").get());
        }) << kSealedKeyRefused;
        QTest::newRow("altered ciphertext")
            << OpenFault([](OpenAttempt& a) { a.sealed.ciphertext[0] ^= 1; }) << kSealedKeyRefused;
        // A nonce of the wrong size gets the general refusal and no message of its own.
        QTest::newRow("11-byte iv") << OpenFault([](OpenAttempt& a) { a.sealed.iv.chop(1); }) << kSealedKeyRefused;

        // Expected whenever the ephemeral key is not 65 bytes long, whatever its contents.
        const QString bad = QStringLiteral("invalid-input Bad ephemeral key");
        QTest::newRow("ephemeral key of 64 bytes")
            << OpenFault([](OpenAttempt& a) { a.sealed.ephemeralPublicKey.chop(1); }) << bad;
        QTest::newRow("ephemeral key of 66 bytes")
            << OpenFault([](OpenAttempt& a) { a.sealed.ephemeralPublicKey.append('\0'); }) << bad;
        QTest::newRow("compressed point") << OpenFault([](OpenAttempt& a) {
            // Rebuilds the same point in compressed form: prefix 2 or 3 for an even or odd Y, then
            // X. That is 33 bytes, so the length check refuses it although the point is valid.
            QByteArray& point = a.sealed.ephemeralPublicKey;
            point = (point.back() & 1 ? '\x03' : '\x02') + point.mid(1, 32);
        }) << bad;

        // Expected when the length is right but the bytes are not an uncompressed point on the
        // curve.
        const QString invalid = QStringLiteral("invalid-input Invalid ephemeral P-256 key");
        QTest::newRow("point not on the curve")
            << OpenFault([](OpenAttempt& a) { a.sealed.ephemeralPublicKey = '\x04' + QByteArray(64, '\x01'); })
            << invalid;
        // Each coordinate is 2^256 - 1, which is larger than the field prime and so not a
        // coordinate at all. It must be refused, not reduced.
        QTest::newRow("coordinates beyond the field")
            << OpenFault([](OpenAttempt& a) { a.sealed.ephemeralPublicKey = '\x04' + QByteArray(64, '\xff'); })
            << invalid;
        QTest::newRow("compressed prefix on 65 bytes")
            << OpenFault([](OpenAttempt& a) { a.sealed.ephemeralPublicKey[0] = '\x02'; }) << invalid;
        // The hybrid form names the same valid point, but it is not the uncompressed encoding.
        QTest::newRow("hybrid prefix") << OpenFault([](OpenAttempt& a) {
            QByteArray& point = a.sealed.ephemeralPublicKey;
            point[0] = static_cast<char>(0x06 | (point.back() & 1));
        }) << invalid;
    }

    void openSealedKeyFailures()
    {
        QFETCH(OpenFault, fault);
        QFETCH(QString, expected);
        const QString context = collectionKeyContext(kCollection, kUser, 1);
        OpenAttempt attempt{provision::sealCollectionKey(m_collectionKey, m_memberPoint, context), m_memberPoint,
                            context};
        const KeyHandle privateKey = unlockPrivateKey(m_vaultKey, kUser, m_record);
        // The unaltered attempt must open first. Without this, a broken setup could pass for the
        // expected failure.
        QVERIFY(!openSealedKey(privateKey, attempt.ownPublicKey, attempt.sealed, attempt.context).isNull());
        fault(attempt);
        QCOMPARE(
            cryptoErrorOf([&] { openSealedKey(privateKey, attempt.ownPublicKey, attempt.sealed, attempt.context); }),
            expected);
    }

    void unlockPrivateKeyFailures_data()
    {
        QTest::addColumn<UnlockFault>("fault");
        QTest::addColumn<QString>("expected");
        QTest::newRow("other user id") << UnlockFault([](UnlockAttempt& a) { a.userId = QStringLiteral("User-43"); })
                                       << kPrivateKeyRefused;
        QTest::newRow("user id in other case")
            << UnlockFault([](UnlockAttempt& a) { a.userId = QStringLiteral("user-42"); }) << kPrivateKeyRefused;
        QTest::newRow("other vault key") << UnlockFault([](UnlockAttempt& a) {
            a.vaultKey = provision::newContentKey(false);
        }) << kPrivateKeyRefused;
        QTest::newRow("11-byte iv") << UnlockFault([](UnlockAttempt& a) { a.record.encryptedPrivateKey.iv.chop(1); })
                                    << kPrivateKeyRefused;

        // Seals the given plaintext with the attempt's own vault key and user id, so decryption
        // succeeds and the error comes from reading the key. The plaintext is a function so that
        // keys are made when the row runs.
        const auto holding = [](std::function<QByteArray()> plaintext) {
            return UnlockFault([=](UnlockAttempt& a) {
                a.record.encryptedPrivateKey = sealPrivateKey(a.vaultKey, a.userId, plaintext());
            });
        };
        // This and the X25519 key are both proper PKCS#8, so it is the type of key that has to be
        // checked and not just whether it parses.
        QTest::newRow("P-384 key") << holding([] { return privateKeyDer(generateKey("EC", "P-384").get()); })
                                   << kNotP256;
        QTest::newRow("X25519 key") << holding([] { return privateKeyDer(generateKey("X25519").get()); }) << kNotP256;
        // The right key in the wrong structure: just the PKCS#8 form is accepted.
        QTest::newRow("SEC1 instead of PKCS#8")
            << holding([this] { return privateKeyDer(m_member.get(), "type-specific"); }) << kNotP256;
        // The key itself would parse; the one byte left over is enough to refuse it.
        QTest::newRow("trailing byte") << holding([this] { return privateKeyDer(m_member.get()) + '\0'; }) << kNotP256;
        QTest::newRow("garbage") << holding([] { return QByteArray(48, '\x30'); }) << kNotP256;
        QTest::newRow("empty") << holding([] { return QByteArray(); }) << kNotP256;
    }

    void unlockPrivateKeyFailures()
    {
        QFETCH(UnlockFault, fault);
        QFETCH(QString, expected);
        UnlockAttempt attempt{m_vaultKey, kUser, m_record};
        // Shows that the record opens before it is altered, so the row's change is what causes the
        // error.
        QVERIFY(!unlockPrivateKey(attempt.vaultKey, attempt.userId, attempt.record).isNull());
        fault(attempt);
        QCOMPARE(cryptoErrorOf([&] { unlockPrivateKey(attempt.vaultKey, attempt.userId, attempt.record); }), expected);
    }

    void openSharedItemFailures_data()
    {
        QTest::addColumn<ItemFault>("fault");
        QTest::addColumn<QString>("expected");
        // The item is untouched. Asking for it under another collection changes the context, and
        // authentication fails.
        QTest::newRow("moved to another collection")
            << ItemFault([](ItemAttempt& a) { a.collectionId = kOtherCollection; }) << kDecryptionFailed;
        QTest::newRow("moved to another item id")
            << ItemFault([](ItemAttempt& a) { a.sealed.id = kOtherItem; }) << kDecryptionFailed;
        // Same key, id and content, but private items are sealed under a different context, so one
        // cannot pass for a shared item.
        QTest::newRow("sealed as a private item")
            << ItemFault([this](ItemAttempt& a) { a.sealed = sealItem(m_collectionKey, kItem, login()); })
            << kDecryptionFailed;
        QTest::newRow("collection id checked first") << ItemFault([](ItemAttempt& a) {
            // Both ids are malformed; the expected message names the collection, which fixes the
            // order of the checks.
            a.collectionId = QStringLiteral("not-a-uuid");
            a.sealed.id = QStringLiteral("not-a-uuid");
        }) << QStringLiteral("invalid-input Collection id must be a UUID v4");
        // The third group starts with 1, so this is a well-formed UUID of the wrong version.
        // Shared items need version 4, while section lists accept other versions too.
        QTest::newRow("version 1 item id")
            << ItemFault([](ItemAttempt& a) { a.sealed.id = QStringLiteral("0f8fad5b-d9cb-169f-a165-70867728950e"); })
            << QStringLiteral("invalid-input Item id must be a UUID v4");

        const QString notJson = QStringLiteral("invalid-item Shared item is not valid JSON");
        // Replaces the body alone, sealed under the right key and context, so it decrypts and the
        // failure comes from parsing.
        const auto holding = [this](QByteArray body) {
            return ItemFault([=, this](ItemAttempt& a) {
                a.sealed.body = sealEnvelope(m_collectionKey, body, sharedItemContext(kCollection, kItem));
            });
        };
        QTest::newRow("body not JSON") << holding("{\"name\": ") << notJson;
        // 0xC3 starts a two-byte sequence, and 0x28 cannot continue it. The quotes would otherwise
        // make this a valid JSON string.
        QTest::newRow("body not UTF-8") << holding("\"\xC3\x28\"") << notJson;
        QTest::newRow("empty body") << holding(QByteArray()) << notJson;
    }

    void openSharedItemFailures()
    {
        QFETCH(ItemFault, fault);
        QFETCH(QString, expected);
        // Sealed anew for each row, so a row can change the item freely.
        ItemAttempt attempt{kCollection, sealSharedItem(m_collectionKey, kCollection, kItem, login())};
        fault(attempt);
        QCOMPARE(cryptoErrorOf([&] { openSharedItem(m_collectionKey, attempt.collectionId, attempt.sealed); }),
                 expected);
    }

    void sealSharedItemValidatesCollectionIdFirst()
    {
        // Returns the error text of a sealing attempt, so the cases below differ just in their
        // ids.
        const auto seal = [this](const QString& collectionId, const QString& itemId) {
            return cryptoErrorOf([&] { sealSharedItem(m_collectionKey, collectionId, itemId, login()); });
        };
        QCOMPARE(seal(QStringLiteral("nope"), QStringLiteral("nope")),
                 QStringLiteral("invalid-input Collection id must be a UUID v4"));
        QCOMPARE(seal(kCollection, QStringLiteral("nope")), QStringLiteral("invalid-input Item id must be a UUID v4"));
    }

    void collectionNameFailures()
    {
        const EncryptedEnvelope name = provision::sealCollectionName(m_collectionKey, kCollection, u"Team");
        QCOMPARE(cryptoErrorOf([&] { openCollectionName(m_collectionKey, kOtherCollection, name); }),
                 kDecryptionFailed);
        QCOMPARE(cryptoErrorOf([&] { openCollectionName(m_collectionKey, u"nope", name); }),
                 QStringLiteral("invalid-input Collection id must be a UUID v4"));
        const QByteArray nameContext = (QStringLiteral("tamrel/v1/collection-name/") + kCollection.toLower()).toUtf8();
        // Sealed under the correct context, so it decrypts; the bytes must then cause an error and
        // not be replaced by substitute characters.
        const EncryptedEnvelope notUtf8 = sealEnvelope(m_collectionKey, "\xC3\x28", nameContext);
        QCOMPARE(cryptoErrorOf([&] { openCollectionName(m_collectionKey, kCollection, notUtf8); }),
                 QStringLiteral("invalid-input Invalid UTF-8"));
    }

    void collectionKeyContextLowerCasesOnlyTheCollectionId()
    {
        // The collection id is folded, the user id keeps its capital, and the version is written
        // with a leading v. Sealer and opener must build this string identically, so the whole
        // text is fixed here.
        QCOMPARE(collectionKeyContext(kCollection, kUser, 3),
                 QStringLiteral("tamrel/v1/collection-key/6f9619ff-8b86-4011-b42d-00cf4fc964ff/User-42/v3"));
        QCOMPARE(cryptoErrorOf([] { collectionKeyContext(u"6f9619ff-8b86-1011-b42d-00cf4fc964ff", kUser, 3); }),
                 QStringLiteral("invalid-input Collection id must be a UUID v4"));
    }
};

QTEST_GUILESS_MAIN(TestSharingCrypto)
#include "TestSharingCrypto.moc"
