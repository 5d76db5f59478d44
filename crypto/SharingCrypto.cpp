/*
 * Opens the keys and items that members share through collections, and seals shared items.
 * unlockPrivateKey recovers a member's P-256 private key from its encrypted record; openSealedKey
 * combines that key with the sender's ephemeral public key through ECDH and HKDF to get a wrap
 * key, and unwraps the sealed key with it. A collection key obtained this way then opens names and
 * items and seals new items. Each envelope is tied to a context built from ids, so the ids given
 * when opening must match those used when sealing.
 */
#include "crypto/SharingCrypto.h"

#include "crypto/Contexts.h"
#include "crypto/CryptoError.h"
#include "crypto/Encoding.h"
#include "crypto/Hkdf.h"
#include "crypto/Identifiers.h"
#include "crypto/detail/KeyMaterial.h"
#include "crypto/detail/SealedJson.h"
#include "crypto/detail/ShareWrap.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

namespace tamrel::crypto {
namespace {

constexpr qsizetype kPointBytes = 65;
constexpr qsizetype kSecretBytes = 32;
constexpr char kUncompressedPrefix = '\x04';
// OpenSSL reports P-256 under its X9.62 name.
constexpr char kP256GroupName[] = "prime256v1";

struct PkeyContextDeleter
{
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, PkeyContextDeleter>;

struct Pkcs8Deleter
{
    // Holds the private scalar: cleared, not just freed.
    void operator()(PKCS8_PRIV_KEY_INFO* info) const { PKCS8_PRIV_KEY_INFO_free(info); }
};

// Shared by the ECDH step and the unwrap step, so both report the same error.
CryptoError sealedKeyRefused()
{
    return CryptoError::decryptFailed(QStringLiteral("Could not open the sealed key"));
}

bool isP256(EVP_PKEY* key)
{
    char group[64] = {};
    size_t length = 0;
    // The type is tested first, since a group name has meaning only for EC keys, and the name then
    // rules out other curves.
    return EVP_PKEY_is_a(key, "EC") == 1 && EVP_PKEY_get_group_name(key, group, sizeof group, &length) == 1 &&
           std::strcmp(group, kP256GroupName) == 0;
}

// A full check (public point, private scalar, and that they belong together), so a corrupted PKCS#8 is
// refused at import rather than producing wrong secrets later.
bool isConsistent(EVP_PKEY* key)
{
    PkeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    return context && EVP_PKEY_check(context.get()) == 1;
}

detail::PkeyPtr decodeP256Pkcs8(QByteArrayView der)
{
    // The PKCS#8 wrapper is parsed here rather than left to OSSL_DECODER, which in OpenSSL 3.0 also takes a
    // bare SEC1 key when asked for PrivateKeyInfo.
    const auto* data = reinterpret_cast<const unsigned char*>(der.data());
    // d2i_PKCS8_PRIV_KEY_INFO moves `data` past what it parsed, so the end is fixed beforehand for
    // the trailing-byte test.
    const unsigned char* const end = data + der.size();
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, Pkcs8Deleter> info(
        der.isEmpty() ? nullptr : d2i_PKCS8_PRIV_KEY_INFO(nullptr, &data, static_cast<long>(der.size())));
    detail::PkeyPtr key(info ? EVP_PKCS82PKEY_ex(info.get(), nullptr, nullptr) : nullptr);
    // Trailing bytes after the structure mean it is not the key that was sealed.
    if (!key || data != end || !isP256(key.get()) || !isConsistent(key.get())) {
        // OpenSSL's error queue belongs to the thread; entries left here could be taken for the
        // failure of a later call.
        ERR_clear_error();
        return {};
    }
    return key;
}

detail::PkeyPtr importUncompressedPoint(QByteArrayView point)
{
    // OpenSSL would also take the 65-byte hybrid forms (prefix 6 or 7); only the uncompressed one is ours.
    if (point.size() != kPointBytes || point.front() != kUncompressedPrefix)
        return {};
    // The OSSL_PARAM constructors take non-const pointers and do not copy, so the point and the
    // group name need writable locals that outlive the import. The 65 bytes are the prefix and two
    // 32-byte coordinates.
    unsigned char encoded[kPointBytes];
    std::memcpy(encoded, point.data(), sizeof encoded);
    char group[sizeof kP256GroupName];
    std::memcpy(group, kP256GroupName, sizeof group);
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
                           OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, encoded, sizeof encoded),
                           OSSL_PARAM_construct_end()};
    PkeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* imported = nullptr;
    const bool ok = context && EVP_PKEY_fromdata_init(context.get()) == 1 &&
                    EVP_PKEY_fromdata(context.get(), &imported, EVP_PKEY_PUBLIC_KEY, params) == 1;
    // Takes ownership before the result is tested, so the key is freed on every early return.
    detail::PkeyPtr key(imported);
    if (!ok || !key)
        return {};
    PkeyContext check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    // Confirms that the point is a valid public key on the curve before ECDH uses it.
    if (!check || EVP_PKEY_public_check(check.get()) != 1)
        return {};
    return key;
}

} // namespace

namespace detail {

// Computes the raw ECDH secret. A bad public point is reported as invalid input, while a failure
// of the derivation itself gives the general sealed-key error.
SecretBytes ecdhSecret(const KeyHandle& privateKey, QByteArrayView publicPoint)
{
    if (publicPoint.size() != kPointBytes)
        throw CryptoError::invalidInput(QStringLiteral("Bad ephemeral key"));
    const PkeyPtr peer = importUncompressedPoint(publicPoint);
    if (!peer) {
        ERR_clear_error();
        throw CryptoError::invalidInput(QStringLiteral("Invalid ephemeral P-256 key"));
    }
    PkeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, ecdhKeyFor(privateKey, KeyUsage::DeriveBits), nullptr));
    SecretBytes secret(kSecretBytes);
    // Goes in as the buffer size and comes back as the number of bytes written, which must be 32,
    // the size of a P-256 coordinate.
    size_t length = static_cast<size_t>(secret.size());
    const bool ok = context && EVP_PKEY_derive_init(context.get()) == 1 &&
                    EVP_PKEY_derive_set_peer(context.get(), peer.get()) == 1 &&
                    EVP_PKEY_derive(context.get(), secret.data(), &length) == 1 && length == kSecretBytes;
    if (!ok) {
        ERR_clear_error();
        throw sealedKeyRefused();
    }
    return secret;
}

// The salt is the ephemeral key followed by the member's key, so the wrap key depends on both.
// Sealing and opening must use the same order or they arrive at different keys.
KeyHandle shareWrapKey(const SecretBytes& secret, QByteArrayView ephemeralPublicKey, QByteArrayView memberPublicKey)
{
    QByteArray salt;
    salt.reserve(ephemeralPublicKey.size() + memberPublicKey.size());
    salt.append(ephemeralPublicKey).append(memberPublicKey);
    return hkdfKey(secret.view(), salt, QByteArrayView(contexts::kShareWrap));
}

} // namespace detail

namespace sharing {

KeyHandle unlockPrivateKey(const KeyHandle& vaultKey, QStringView userId, const PrivateKeyRecord& record)
{
    SecretBytes pkcs8;
    try {
        // The user id is part of the context, so a record sealed for one user does not open for
        // another.
        pkcs8 = openEnvelope(vaultKey, record.encryptedPrivateKey, contexts::privateKey(userId));
    } catch (const CryptoError&) {
        throw CryptoError::decryptFailed(QStringLiteral("Could not decrypt the private key"));
    }
    detail::PkeyPtr key = decodeP256Pkcs8(pkcs8.view());
    // Wiped before the result is checked, so the decoded private key bytes are gone before the
    // throw below as well.
    pkcs8.wipe();
    if (!key)
        throw CryptoError::invalidInput(QStringLiteral("The private key is not a P-256 key"));
    return detail::makeEcdhPrivateKey(std::move(key));
}

KeyHandle openSealedKey(const KeyHandle& privateKey, QByteArrayView ownPublicKey, const SealedKey& sealed,
                        QStringView context)
{
    // Outside the try block, so a malformed ephemeral key keeps its own invalid-input message.
    const SecretBytes secret = detail::ecdhSecret(privateKey, sealed.ephemeralPublicKey);
    // Every failure from here on looks the same to the caller, malformed envelope parts included. The
    // unwrap accepts exactly 32 bytes, so a short sealed key can never become an AES-128 key.
    try {
        // `ownPublicKey` has to belong to `privateKey`. It is not checked here; a mismatch gives
        // another wrap key and the unwrap fails.
        const KeyHandle wrapKey = detail::shareWrapKey(secret, sealed.ephemeralPublicKey, ownPublicKey);
        return unwrapRawKey(wrapKey, {sealed.iv, sealed.ciphertext, sealed.tag}, context.toUtf8(), false);
    } catch (const CryptoError&) {
        throw sealedKeyRefused();
    }
}

QString collectionKeyContext(QStringView collectionId, QStringView memberId, qint64 keyVersion)
{
    return contexts::collectionKey(collectionId, memberId, keyVersion);
}

QString openCollectionName(const KeyHandle& collectionKey, QStringView collectionId, const EncryptedEnvelope& name)
{
    // Errors from openEnvelope reach the caller unchanged, unlike in unlockPrivateKey.
    const SecretBytes plaintext = openEnvelope(collectionKey, name, contexts::collectionName(collectionId));
    return utf8Decode(plaintext.view());
}

QJsonValue openSharedItem(const KeyHandle& collectionKey, QStringView collectionId, const SealedItem& sealed)
{
    // The context holds both the collection id and the item's own id, so a body moved to another
    // item or collection does not open.
    return detail::openJsonEnvelope(collectionKey, sealed.body, contexts::sharedItem(collectionId, sealed.id),
                                    QStringLiteral("Shared item is not valid JSON"));
}

SealedItem sealSharedItem(const KeyHandle& collectionKey, QStringView collectionId, QStringView itemId,
                          const QJsonObject& item)
{
    // The strings returned by requireUuidV4, not the raw arguments, go into both contexts and the
    // sealed item, which keeps the ids consistent. The collection is checked first, so its error
    // wins when both ids are bad.
    const QString collection = requireUuidV4(collectionId, u"Collection");
    const QString id = requireUuidV4(itemId, u"Item");
    // Body and name get separate contexts, so one cannot be opened in place of the other.
    return detail::sealItemWithContexts(collectionKey, id, item, contexts::sharedItem(collection, id),
                                        contexts::sharedName(collection, id));
}

} // namespace sharing
} // namespace tamrel::crypto
