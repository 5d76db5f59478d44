#pragma once

// Inside the crypto library only: AES-256-GCM on raw key bytes.

#include "crypto/EncryptedEnvelope.h"
#include "crypto/SecretBytes.h"

namespace tamrel::crypto::detail {

EncryptedEnvelope aesGcmSeal(const SecretBytes& key, const QByteArray& iv, QByteArrayView plaintext,
                             QByteArrayView associatedData);
// Expects an envelope whose IV and tag lengths were checked; raises "decrypt-failed" "Decryption failed".
SecretBytes aesGcmOpen(const SecretBytes& key, const EncryptedEnvelope& envelope, QByteArrayView associatedData);

} // namespace tamrel::crypto::detail
