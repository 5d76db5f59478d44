#pragma once

#include "crypto/SecretBytes.h"

#include <QByteArray>
#include <QByteArrayView>

#include <initializer_list>
#include <optional>

namespace tamrel::exchange::kdbx {

// The primitives the database format is made of, over OpenSSL and libsodium. Thread-safe; none throws.

crypto::SecretBytes sha256(std::initializer_list<QByteArrayView> parts);
crypto::SecretBytes sha512(std::initializer_list<QByteArrayView> parts);
// Equal contents, compared in constant time (lengths are not secret).
bool constantTimeEqual(QByteArrayView a, QByteArrayView b);

QByteArray hmacSha256(QByteArrayView key, std::initializer_list<QByteArrayView> parts);

// AES-256-CBC with PKCS#7 padding. Decryption gives nullopt when the padding does not hold.
QByteArray aes256CbcEncrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView plain);
std::optional<crypto::SecretBytes> aes256CbcDecrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView cipher);
// The first blocks of an AES-256-CBC cipher text, whose padding lies further on; `cipher` is whole blocks.
crypto::SecretBytes aes256CbcDecryptBlocks(QByteArrayView key, QByteArrayView iv, QByteArrayView cipher);

// ChaCha20 (RFC 8439: 12-byte nonce, counter from 0) applied in place; the same call encrypts and decrypts.
void chacha20Xor(QByteArrayView key, QByteArrayView nonce, unsigned char* data, qsizetype size);

// `rounds` rounds of AES-256-ECB over both halves of `key` with `seed` as the AES key, then SHA-256.
crypto::SecretBytes aesKdf(QByteArrayView key, QByteArrayView seed, quint64 rounds);

} // namespace tamrel::exchange::kdbx
