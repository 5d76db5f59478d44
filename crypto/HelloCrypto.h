#pragma once

#include "crypto/AccountKeys.h"
#include "crypto/KeyHandle.h"
#include "crypto/SecretBytes.h"

#include <QByteArray>
#include <QString>

namespace tamrel::crypto {

// The device's hello record: the vault key wrapped under a key derived from a platform-key signature and
// the server's share, with associated data "tamrel/v1/vault-key/hello/" + the lower-cased device id.
struct HelloBlob
{
    QString deviceId;      // lower case
    QByteArray iv;         // 12 bytes
    QByteArray ciphertext; // 32 bytes
    QByteArray tag;        // 16 bytes
};

namespace hello {

// The bytes the platform key signs: "tamrel/v1/hello-challenge/" + the device id in lower case.
QByteArray challenge(QStringView deviceId);
// Raises "Hello signature is too short" (under 32 bytes), then "Server share must be 32 bytes".
KeyHandle deriveWrapKey(const SecretBytes& signature, const SecretBytes& serverShare);
// Raises "Wrapped vault key must be 32 bytes" or "Could not unwrap the vault key".
HelloBlob wrap(const KeyHandle& encKey, const WrappedVaultKey& wrapped, const KeyHandle& helloWrapKey,
               QStringView deviceId);
// Raises "Hello blob has the wrong size" or "decrypt-failed" "Could not unwrap the vault key with
// Windows Hello" (the name the interface gives the feature).
KeyHandle unwrap(const KeyHandle& helloWrapKey, const HelloBlob& blob);

} // namespace hello
} // namespace tamrel::crypto
