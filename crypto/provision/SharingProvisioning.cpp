/*
 * Produces what the sharing code opens: a member's key pair with the private half encrypted,
 * collection keys sealed to a member, and encrypted collection names. Sealing a collection key
 * creates a one-time key pair, agrees a secret with the member's public key, derives a wrapping
 * key from it and encrypts the raw collection key. The contexts and public key bytes used here
 * must be identical when opening, or decryption fails.
 */
#include "crypto/provision/SharingProvisioning.h"

#include "crypto/Contexts.h"
#include "crypto/CryptoError.h"
#include "crypto/Encoding.h"
#include "crypto/SecretBytes.h"
#include "crypto/detail/KeyMaterial.h"
#include "crypto/detail/ShareWrap.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace tamrel::crypto::provision {
namespace {

// An uncompressed P-256 point is the byte 0x04 followed by two 32-byte coordinates: 1 + 32 + 32 =
// 65.
constexpr qsizetype kPointBytes = 65;

struct PkeyContextDeleter
{
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct EncoderContextDeleter
{
    void operator()(OSSL_ENCODER_CTX* context) const { OSSL_ENCODER_CTX_free(context); }
};

// Clears OpenSSL's per-thread error queue, so that entries left by this failure are not mistaken
// for those of a later call.
CryptoError provisioningFailed(const QString& message)
{
    ERR_clear_error();
    return CryptoError::invalidInput(message);
}

detail::PkeyPtr generateP256()
{
    std::unique_ptr<EVP_PKEY_CTX, PkeyContextDeleter> context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* generated = nullptr;
    const bool ok = context && EVP_PKEY_keygen_init(context.get()) == 1 &&
                    EVP_PKEY_CTX_set_group_name(context.get(), "prime256v1") == 1 &&
                    EVP_PKEY_generate(context.get(), &generated) == 1;
    // Ownership is taken before `ok` is tested, so a generated key is freed on the throwing path
    // as well.
    detail::PkeyPtr key(generated);
    if (!ok || !key)
        throw provisioningFailed(QStringLiteral("Could not generate a P-256 key"));
    return key;
}

QByteArray uncompressedPoint(EVP_PKEY* key)
{
    QByteArray point(kPointBytes, '\0');
    size_t length = 0;
    const bool ok = EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                                    reinterpret_cast<unsigned char*>(point.data()),
                                                    static_cast<size_t>(point.size()), &length) == 1;
    if (!ok || length != static_cast<size_t>(kPointBytes) || point.front() != '\x04')
        throw provisioningFailed(QStringLiteral("Could not export the P-256 public key"));
    return point;
}

SecretBytes pkcs8Of(EVP_PKEY* key)
{
    std::unique_ptr<OSSL_ENCODER_CTX, EncoderContextDeleter> encoder(
        OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_KEYPAIR, "DER", "PrivateKeyInfo", nullptr));
    // A null `data` makes the encoder allocate the output buffer, which then belongs to this
    // function.
    unsigned char* data = nullptr;
    size_t length = 0;
    if (!encoder || OSSL_ENCODER_to_data(encoder.get(), &data, &length) != 1 || !data)
        throw provisioningFailed(QStringLiteral("Could not encode the private key"));
    SecretBytes der = SecretBytes::copyOf(QByteArrayView(data, static_cast<qsizetype>(length)));
    // The buffer holds the unencrypted private key, so it is wiped as it is freed; a plain free
    // would leave the key in the heap.
    OPENSSL_clear_free(data, length);
    return der;
}

} // namespace

// The private key leaves only inside the envelope, bound to `userId`; unlocking needs the same
// vault key and the same id.
sharing::PrivateKeyRecord generateKeyPair(const KeyHandle& vaultKey, QStringView userId)
{
    const detail::PkeyPtr key = generateP256();
    const SecretBytes pkcs8 = pkcs8Of(key.get());
    return {uncompressedPoint(key.get()), sealEnvelope(vaultKey, pkcs8.view(), contexts::privateKey(userId))};
}

sharing::SealedKey sealCollectionKey(const KeyHandle& collectionKey, QByteArrayView memberPublicKey,
                                     QStringView context)
{
    detail::PkeyPtr ephemeral = generateP256();
    sharing::SealedKey sealed;
    // The point must be exported before the next statement moves `ephemeral` away.
    sealed.ephemeralPublicKey = uncompressedPoint(ephemeral.get());
    const KeyHandle ephemeralKey = detail::makeEcdhPrivateKey(std::move(ephemeral));
    // ECDH is symmetric: the one-time private key with the member's point gives the secret the member
    // derives from its private key and the one-time point.
    SecretBytes secret;
    // The messages of ecdhSecret speak of an ephemeral key, but here the outside point is the
    // member's, so its errors are replaced with one naming that key.
    try {
        secret = detail::ecdhSecret(ephemeralKey, memberPublicKey);
    } catch (const CryptoError&) {
        throw provisioningFailed(QStringLiteral("The member's public key is not an uncompressed P-256 point"));
    }
    // The salt order is one-time point, then member key, the same as when opening; swapping them
    // would derive a different wrapping key.
    const KeyHandle wrapKey = detail::shareWrapKey(secret, sealed.ephemeralPublicKey, memberPublicKey);
    EncryptedEnvelope wrapped = wrapRawKey(wrapKey, collectionKey, context.toUtf8());
    sealed.iv = std::move(wrapped.iv);
    sealed.ciphertext = std::move(wrapped.ciphertext);
    sealed.tag = std::move(wrapped.tag);
    return sealed;
}

EncryptedEnvelope sealCollectionName(const KeyHandle& collectionKey, QStringView collectionId, QStringView name)
{
    // Built first, so anything it raises about the collection id comes before the name is encoded.
    const QByteArray context = contexts::collectionName(collectionId);
    const SecretBytes plaintext = utf8Encode(name);
    return sealEnvelope(collectionKey, plaintext.view(), context);
}

} // namespace tamrel::crypto::provision
