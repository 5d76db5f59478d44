#pragma once

#include "crypto/KeyHandle.h"
#include "crypto/SecretBytes.h"

#include <QByteArray>
#include <QByteArrayView>

namespace tamrel::crypto {

// AES-256-GCM output kept in three parts; each crosses a text boundary as its own Base64 field.
struct EncryptedEnvelope
{
    QByteArray iv;         // 12 bytes, fresh for every encryption
    QByteArray ciphertext; // as long as the plaintext
    QByteArray tag;        // 16 bytes
};

inline constexpr qsizetype kIvBytes = 12;
inline constexpr qsizetype kTagBytes = 16;

// An IV and the cipher's output (ciphertext then tag) to an envelope; raises "invalid-input" "Sealed
// data is shorter than the tag" when `sealed` has fewer than 16 bytes.
EncryptedEnvelope splitSealed(QByteArrayView iv, QByteArrayView sealed);
// Ciphertext followed by tag; raises "IV must be 12 bytes", then "Tag must be 16 bytes".
QByteArray joinSealed(const EncryptedEnvelope& envelope);

// Encrypts under a content key (usage encrypt) with a fresh random IV. There is no envelope without
// associated data. Thread-safe.
EncryptedEnvelope sealEnvelope(const KeyHandle& contentKey, QByteArrayView plaintext, QByteArrayView associatedData);
// Decrypts under a content key (usage decrypt). IV and tag lengths are checked first ("invalid-input");
// any authentication failure raises "decrypt-failed" "Decryption failed". Thread-safe.
SecretBytes openEnvelope(const KeyHandle& contentKey, const EncryptedEnvelope& envelope, QByteArrayView associatedData);

// Wraps the raw bytes of an extractable AES key under a wrapping key (usage wrapKey).
EncryptedEnvelope wrapRawKey(const KeyHandle& wrappingKey, const KeyHandle& keyToWrap, QByteArrayView associatedData);
// Unwraps a 32-byte key under a wrapping key (usage unwrapKey) into an AES-256-GCM content key. A
// failure to authenticate, or a wrapped key that is not exactly 32 bytes, raises "decrypt-failed".
KeyHandle unwrapRawKey(const KeyHandle& wrappingKey, const EncryptedEnvelope& wrapped, QByteArrayView associatedData,
                       bool extractable);

} // namespace tamrel::crypto
