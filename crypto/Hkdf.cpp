/*
 * Runs OpenSSL's HKDF over SHA-256 and returns the output either as secret bytes or as a wrapping
 * key. hkdfKey is hkdfBytes with a fixed length, so both share its checks and errors.
 */
#include "crypto/Hkdf.h"

#include "crypto/CryptoError.h"
#include "crypto/detail/KeyMaterial.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <memory>

namespace tamrel::crypto {
namespace {

struct KdfDeleter
{
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfContextDeleter
{
    void operator()(EVP_KDF_CTX* context) const { EVP_KDF_CTX_free(context); }
};

void* paramBytes(QByteArrayView view)
{
    // OSSL_PARAM takes non-const pointers but only reads these buffers.
    return const_cast<char*>(view.data());
}

} // namespace

SecretBytes hkdfBytes(QByteArrayView inputKeyMaterial, QByteArrayView salt, QByteArrayView info, qsizetype length)
{
    // HKDF's block counter is one byte, which caps the output at 255 hashes of 32 bytes, 8160 in
    // all.
    if (length <= 0 || length > 255 * 32)
        throw CryptoError::invalidInput(QStringLiteral("HKDF output length is out of range"));
    std::unique_ptr<EVP_KDF, KdfDeleter> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    // A failed fetch leaves the context null too, so the one test before the derivation covers
    // both failures.
    std::unique_ptr<EVP_KDF_CTX, KdfContextDeleter> context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    char digest[] = "SHA256";
    // Room for digest, key, optional salt, info and the end marker; another parameter needs a
    // larger array. The entries point at the caller's buffers and `digest`, which must stay alive
    // until EVP_KDF_derive returns.
    OSSL_PARAM params[5];
    int count = 0;
    // A size of 0 makes OpenSSL measure the string itself.
    params[count++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    params[count++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, paramBytes(inputKeyMaterial),
                                                        static_cast<size_t>(inputKeyMaterial.size()));
    // Without a salt OpenSSL uses HMAC with an empty key, which equals the RFC's 32 zero bytes.
    if (!salt.isEmpty())
        params[count++] =
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, paramBytes(salt), static_cast<size_t>(salt.size()));
    params[count++] =
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, paramBytes(info), static_cast<size_t>(info.size()));
    params[count] = OSSL_PARAM_construct_end();
    SecretBytes output(length);
    if (!context || EVP_KDF_derive(context.get(), output.data(), static_cast<size_t>(length), params) != 1)
        throw CryptoError::invalidInput(QStringLiteral("Key derivation failed"));
    return output;
}

KeyHandle hkdfKey(QByteArrayView inputKeyMaterial, QByteArrayView salt, QByteArrayView info)
{
    return detail::makeWrappingKey(hkdfBytes(inputKeyMaterial, salt, info, detail::kAesKeyBytes));
}

} // namespace tamrel::crypto
