#pragma once

#include "crypto/AccountKeys.h"
#include "crypto/KeyHandle.h"
#include "crypto/SecretBytes.h"

#include <QByteArray>
#include <QString>

namespace tamrel::crypto {

// The device's PIN record: the vault key wrapped under a key that needs both the PIN and the server's
// share, with associated data "tamrel/v1/vault-key/pin/" + `deviceId`.
struct PinBlob
{
    QString deviceId;      // exactly as the session holds it
    QByteArray pinSalt;    // 16 bytes
    QByteArray iv;         // 12 bytes
    QByteArray ciphertext; // 32 bytes
    QByteArray tag;        // 16 bytes
};

namespace pin {

// True for exactly four ASCII digits.
bool isValidPin(QStringView pin);
// 16 random bytes, new at every setup.
QByteArray generatePinSalt();
// Format check ("PIN must be 4 digits"), then Argon2id at the default cost. Blocking; thread-safe.
SecretBytes derivePinKey(QStringView pin, QByteArrayView pinSalt);
// HKDF "tamrel/v1/pin-auth" of the 32-byte PIN key ("PIN key must be 32 bytes").
SecretBytes derivePinAuth(const SecretBytes& pinKey);
// HKDF "tamrel/v1/pin-wrap" of PIN key followed by server share; raises "PIN key must be 32 bytes",
// then "Server share must be 32 bytes".
KeyHandle derivePinWrapKey(const SecretBytes& pinKey, const SecretBytes& serverShare);
// Unwraps the vault key under `encKey` (extractable for this moment only) and re-wraps it under the PIN
// wrap key. Raises "Wrapped vault key must be 32 bytes" or "Could not unwrap the vault key".
PinBlob wrapVaultKeyForPin(const KeyHandle& encKey, const WrappedVaultKey& wrapped, const KeyHandle& pinWrapKey,
                           const QString& deviceId, QByteArrayView pinSalt);
// The vault key (non-extractable). Raises "PIN blob has the wrong size" or "decrypt-failed" "Could not
// unwrap the vault key with this PIN".
KeyHandle unwrapVaultKeyWithPin(const KeyHandle& pinWrapKey, const PinBlob& blob);

} // namespace pin
} // namespace tamrel::crypto
