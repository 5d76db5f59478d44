/*
 * Wraps the hashes, HMAC, ciphers and key derivation of OpenSSL and libsodium as functions over
 * byte views. They keep no state between calls; OpenSSL contexts live in smart pointers and are
 * freed on every return path. Key and nonce lengths are not checked here, so callers must pass the
 * sizes each cipher expects.
 */
#include "exchange/kdbx/KdbxCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <memory>

namespace tamrel::exchange::kdbx {

namespace {

struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

struct DigestContextFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Feeds the parts one after another, so the result equals the hash of their concatenation without
// building a joined copy. Where one part ends and the next begins leaves no trace in the digest.
crypto::SecretBytes digestOf(const EVP_MD* algorithm, std::initializer_list<QByteArrayView> parts)
{
    crypto::SecretBytes out(EVP_MD_get_size(algorithm));
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    EVP_DigestInit_ex(context.get(), algorithm, nullptr);
    for (QByteArrayView part : parts)
        EVP_DigestUpdate(context.get(), part.data(), static_cast<size_t>(part.size()));
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), out.data(), &length);
    return out;
}

const unsigned char* bytesOf(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

} // namespace

crypto::SecretBytes sha256(std::initializer_list<QByteArrayView> parts)
{
    return digestOf(EVP_sha256(), parts);
}

crypto::SecretBytes sha512(std::initializer_list<QByteArrayView> parts)
{
    return digestOf(EVP_sha512(), parts);
}

bool constantTimeEqual(QByteArrayView a, QByteArrayView b)
{
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Fuzzing builds take any checksum of the right size, so that mutations reach what the checksums guard.
    return a.size() == b.size();
#endif
    // Sizes are compared first, since CRYPTO_memcmp reads the same number of bytes from both. Its
    // running time does not depend on where the contents differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), static_cast<size_t>(a.size())) == 0;
}

QByteArray hmacSha256(QByteArrayView key, std::initializer_list<QByteArrayView> parts)
{
    // The one-shot HMAC() takes a single buffer, so the parts are joined and the copy is wiped
    // afterwards.
    QByteArray joined;
    for (QByteArrayView part : parts)
        joined.append(part);
    QByteArray out(32, '\0');
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytesOf(joined), static_cast<size_t>(joined.size()),
         reinterpret_cast<unsigned char*>(out.data()), &length);
    crypto::wipeBytes(joined);
    return out;
}

QByteArray aes256CbcEncrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView plain)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    // Padding adds 1 to 16 bytes: 20 bytes of plain text become 32, and 32 become 48. The spare 16
    // therefore always suffice, and the truncation below cuts to the real length.
    QByteArray out(plain.size() + 16, '\0');
    auto* target = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    int last = 0;
    EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, bytesOf(key), bytesOf(iv));
    EVP_EncryptUpdate(context.get(), target, &written, bytesOf(plain), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(context.get(), target + written, &last);
    out.truncate(written + last);
    return out;
}

std::optional<crypto::SecretBytes> aes256CbcDecrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView cipher)
{
    // CBC output with padding is never empty and always whole 16-byte blocks.
    if (cipher.isEmpty() || cipher.size() % 16 != 0)
        return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new());
    crypto::SecretBytes out(cipher.size());
    int written = 0;
    int last = 0;
    EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, bytesOf(key), bytesOf(iv));
    // The final call checks and removes the padding. A wrong key mostly shows up here, though
    // random bytes can happen to form valid padding.
    if (EVP_DecryptUpdate(context.get(), out.data(), &written, bytesOf(cipher), static_cast<int>(cipher.size())) != 1 ||
        EVP_DecryptFinal_ex(context.get(), out.data() + written, &last) != 1)
        return std::nullopt;
    // The buffer has the cipher text's size, so the copy leaves out the padding at its end.
    return crypto::SecretBytes::copyOf(out.view().first(written + last));
}

crypto::SecretBytes aes256CbcDecryptBlocks(QByteArrayView key, QByteArrayView iv, QByteArrayView cipher)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    crypto::SecretBytes out(cipher.size());
    int written = 0;
    EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, bytesOf(key), bytesOf(iv));
    // Without padding the update call releases the last block as well, so no final call is needed
    // and the output is as long as the input. The cipher text must be whole 16-byte blocks.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    EVP_DecryptUpdate(context.get(), out.data(), &written, bytesOf(cipher), static_cast<int>(cipher.size()));
    return out;
}

void chacha20Xor(QByteArrayView key, QByteArrayView nonce, unsigned char* data, qsizetype size)
{
    // Source and target are the same buffer, and XOR with the key stream both encrypts and
    // decrypts. The stream starts at block 0, with a 32-byte key and a 12-byte nonce.
    crypto_stream_chacha20_ietf_xor(data, data, static_cast<unsigned long long>(size), bytesOf(nonce), bytesOf(key));
}

crypto::SecretBytes aesKdf(QByteArrayView key, QByteArrayView seed, quint64 rounds)
{
    // The key is the data being transformed, while the seed serves as the AES key. A 32-byte key
    // makes two AES blocks.
    crypto::SecretBytes block = crypto::SecretBytes::copyOf(key);
    CipherContext context(EVP_CIPHER_CTX_new());
    // ECB carries nothing from one call to the next, so one context serves all rounds, each
    // encrypting the previous result in place. Zero rounds give the SHA-256 of the unchanged key.
    EVP_EncryptInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, bytesOf(seed), nullptr);
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    int written = 0;
    // ECB over the 32 bytes transforms both halves in one call per round.
    for (quint64 round = 0; round < rounds; ++round)
        EVP_EncryptUpdate(context.get(), block.data(), &written, block.data(), static_cast<int>(block.size()));
    return sha256({block.view()});
}

} // namespace tamrel::exchange::kdbx
