/*
 * Encrypts and decrypts bytes with AES-256-GCM, and carries raw AES keys in the same encrypted
 * form. The sealing, opening and wrapping functions get their key bytes from detail::aesKeyFor,
 * which refuses a handle without the needed usage, and pass them to aesGcmSeal or aesGcmOpen,
 * where the OpenSSL calls are made. Sealing draws a new random IV per call, because GCM loses its
 * protection once a key and IV pair repeats. Each operation has its own cipher context; the one
 * shared object is the cipher description, which is only read.
 */
#include "crypto/EncryptedEnvelope.h"

#include "crypto/CryptoError.h"
#include "crypto/Random.h"
#include "crypto/detail/AesGcm.h"
#include "crypto/detail/KeyMaterial.h"

#include <openssl/evp.h>

#include <array>
#include <climits>
#include <cstring>
#include <memory>

namespace tamrel::crypto {
namespace {

struct CipherContextDeleter
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// A failed tag check and an unwrapped key of the wrong length both report this error, so the
// caller cannot tell them apart.
CryptoError decryptionFailed()
{
    return CryptoError::decryptFailed(QStringLiteral("Decryption failed"));
}

const unsigned char* bytesOf(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

// OpenSSL's update calls take int lengths, so sizes are narrowed here. The limit, 1,073,741,823
// bytes, keeps the cast lossless; anything longer throws before a buffer is allocated.
int checkedLength(QByteArrayView view)
{
    if (view.size() > INT_MAX / 2)
        throw CryptoError::invalidInput(QStringLiteral("Data is too large"));
    return static_cast<int>(view.size());
}

void requireEnvelopeShape(const EncryptedEnvelope& envelope)
{
    if (envelope.iv.size() != kIvBytes)
        throw CryptoError::invalidInput(QStringLiteral("IV must be 12 bytes"));
    if (envelope.tag.size() != kTagBytes)
        throw CryptoError::invalidInput(QStringLiteral("Tag must be 16 bytes"));
}

// The legacy handle makes OpenSSL look the algorithm up in its provider tables, under a lock, on every
// init: one lookup per item when a vault opens on several threads. Fetched once, it is shared read-only.
const EVP_CIPHER* aes256Gcm()
{
    // C++ runs this initialiser once even if several threads arrive together. The fetched cipher
    // is never freed, so the pointer stays valid for later calls.
    static const EVP_CIPHER* const cipher = [] {
        const EVP_CIPHER* fetched = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
        // If the fetch fails, the legacy handle still works, at the cost of a lookup on each init.
        return fetched ? fetched : EVP_aes_256_gcm();
    }();
    return cipher;
}

} // namespace

namespace detail {

EncryptedEnvelope aesGcmSeal(const SecretBytes& key, const QByteArray& iv, QByteArrayView plaintext,
                             QByteArrayView associatedData)
{
    const int plainLength = checkedLength(plaintext);
    const int aadLength = checkedLength(associatedData);
    CipherContext context(EVP_CIPHER_CTX_new());
    // The ciphertext buffer may start uninitialised because GCM writes exactly as many bytes as it
    // reads; on failure the envelope is dropped by the throw.
    EncryptedEnvelope envelope{iv, QByteArray(plainLength, Qt::Uninitialized), QByteArray(kTagBytes, '\0')};
    int outLength = 0;
    // The chain stops at the first failure, so a null context or a key of the wrong size never
    // reaches OpenSSL. The order matters: the cipher is chosen first, then the IV length is set,
    // and only then are key and IV loaded. The update with a null output pointer feeds in the
    // associated data, which is authenticated but not encrypted, and must come before any
    // plaintext.
    bool ok = context && key.size() == kAesKeyBytes && iv.size() == kIvBytes &&
              EVP_EncryptInit_ex(context.get(), aes256Gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kIvBytes, nullptr) == 1 &&
              EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), bytesOf(iv)) == 1 &&
              EVP_EncryptUpdate(context.get(), nullptr, &outLength, bytesOf(associatedData), aadLength) == 1;
    // An empty plaintext gives an empty ciphertext, and the tag still authenticates the associated
    // data.
    if (ok && plainLength > 0) {
        ok = EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(envelope.ciphertext.data()), &outLength,
                               bytesOf(plaintext), plainLength) == 1;
    }
    int finalLength = 0;
    // The tag can be read only after the final call, which adds no bytes of its own in GCM.
    ok = ok && EVP_EncryptFinal_ex(context.get(), nullptr, &finalLength) == 1 &&
         EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, envelope.tag.data()) == 1;
    if (!ok)
        throw CryptoError::invalidInput(QStringLiteral("Encryption failed"));
    return envelope;
}

// Callers must have checked the IV length, as openEnvelope and unwrapRawKey do with
// requireEnvelopeShape; here only the key and tag sizes are tested.
SecretBytes aesGcmOpen(const SecretBytes& key, const EncryptedEnvelope& envelope, QByteArrayView associatedData)
{
    const int cipherLength = checkedLength(envelope.ciphertext);
    const int aadLength = checkedLength(associatedData);
    CipherContext context(EVP_CIPHER_CTX_new());
    SecretBytes plaintext(cipherLength);
    int outLength = 0;
    bool ok = context && key.size() == kAesKeyBytes && envelope.tag.size() == kTagBytes &&
              EVP_DecryptInit_ex(context.get(), aes256Gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kIvBytes, nullptr) == 1 &&
              EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), bytesOf(envelope.iv)) == 1 &&
              EVP_DecryptUpdate(context.get(), nullptr, &outLength, bytesOf(associatedData), aadLength) == 1;
    if (ok && cipherLength > 0) {
        ok = EVP_DecryptUpdate(context.get(), plaintext.data(), &outLength, bytesOf(envelope.ciphertext),
                               cipherLength) == 1;
    }
    // The tag is only read, but OpenSSL's control interface takes a non-const pointer.
    std::array<unsigned char, kTagBytes> tag{};
    // A true `ok` implies that the tag has 16 bytes, so the copy cannot read past its end.
    if (ok)
        std::memcpy(tag.data(), envelope.tag.constData(), kTagBytes);
    int finalLength = 0;
    // The final call compares the tags, so it must follow both updates and the setting of the
    // expected tag. Until it succeeds, the decrypted bytes are unauthenticated.
    ok = ok && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
         EVP_DecryptFinal_ex(context.get(), nullptr, &finalLength) == 1;
    // By now the buffer may hold decrypted but unauthenticated bytes, so it is wiped before the
    // throw.
    if (!ok) {
        plaintext.wipe();
        throw decryptionFailed();
    }
    return plaintext;
}

} // namespace detail

EncryptedEnvelope splitSealed(QByteArrayView iv, QByteArrayView sealed)
{
    if (sealed.size() < kTagBytes)
        throw CryptoError::invalidInput(QStringLiteral("Sealed data is shorter than the tag"));
    // For 48 sealed bytes, the first 32 are ciphertext and the last 16 the tag; exactly 16 bytes
    // give an empty ciphertext. The IV's length is not checked here.
    const qsizetype cipherLength = sealed.size() - kTagBytes;
    return {iv.toByteArray(), sealed.first(cipherLength).toByteArray(), sealed.sliced(cipherLength).toByteArray()};
}

QByteArray joinSealed(const EncryptedEnvelope& envelope)
{
    requireEnvelopeShape(envelope);
    // The IV is not part of the result, so the caller has to keep it separately for splitSealed.
    return envelope.ciphertext + envelope.tag;
}

EncryptedEnvelope sealEnvelope(const KeyHandle& contentKey, QByteArrayView plaintext, QByteArrayView associatedData)
{
    const SecretBytes& key = detail::aesKeyFor(contentKey, KeyUsage::Encrypt);
    return detail::aesGcmSeal(key, randomPublicBytes(kIvBytes), plaintext, associatedData);
}

SecretBytes openEnvelope(const KeyHandle& contentKey, const EncryptedEnvelope& envelope, QByteArrayView associatedData)
{
    // The shape is checked before the key, so a malformed envelope is reported as such even if the
    // key lacks the usage.
    requireEnvelopeShape(envelope);
    const SecretBytes& key = detail::aesKeyFor(contentKey, KeyUsage::Decrypt);
    return detail::aesGcmOpen(key, envelope, associatedData);
}

EncryptedEnvelope wrapRawKey(const KeyHandle& wrappingKey, const KeyHandle& keyToWrap, QByteArrayView associatedData)
{
    const SecretBytes& key = detail::aesKeyFor(wrappingKey, KeyUsage::WrapKey);
    // Throws if the key is not an extractable AES key, before anything is encrypted.
    const SecretBytes raw = keyToWrap.exportRaw();
    return detail::aesGcmSeal(key, randomPublicBytes(kIvBytes), raw.view(), associatedData);
}

KeyHandle unwrapRawKey(const KeyHandle& wrappingKey, const EncryptedEnvelope& wrapped, QByteArrayView associatedData,
                       bool extractable)
{
    requireEnvelopeShape(wrapped);
    const SecretBytes& key = detail::aesKeyFor(wrappingKey, KeyUsage::UnwrapKey);
    SecretBytes raw = detail::aesGcmOpen(key, wrapped, associatedData);
    // A valid tag proves who could have sealed the bytes, not how many there are. Without this
    // test a wrong length would surface from makeAesKey as invalid input rather than as a
    // decryption failure.
    if (raw.size() != detail::kAesKeyBytes)
        throw decryptionFailed();
    return detail::makeContentKey(std::move(raw), extractable);
}

} // namespace tamrel::crypto
