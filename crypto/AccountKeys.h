#pragma once

#include "crypto/EncryptedEnvelope.h"
#include "crypto/KeyHandle.h"
#include "crypto/SecretBytes.h"

#include <QString>
#include <QStringView>

namespace tamrel::crypto {

// Argon2id cost as the server sends it. Held as JSON numbers so that fractional or out-of-range values
// can be refused by name.
struct KdfParams
{
    double memoryKib = 65536;
    double iterations = 3;
    double parallelism = 1;

    static KdfParams defaults() { return {}; }
};

struct KdfLimits
{
    static constexpr double kMinMemoryKib = 19456;
    static constexpr double kMaxMemoryKib = 1048576;
    static constexpr double kMinIterations = 2;
    static constexpr double kMaxIterations = 10;
    static constexpr double kMinParallelism = 1;
    static constexpr double kMaxParallelism = 4;
};

inline constexpr qsizetype kKdfSaltBytes = 16;

struct AccountKeys
{
    KeyHandle encKey;     // wrapping key (wrapKey, unwrapKey), non-extractable
    SecretBytes authHash; // 32 bytes; Base64-encode for the server, then wipe
};

// The account's vault key as the server stores it: `wrappedVaultKey`, `wrapIv`, `wrapTag`.
using WrappedVaultKey = EncryptedEnvelope;

// Checks, in order: each parameter a whole number within its limits ("kdf-params" naming it), the
// password not empty, the salt 16 bytes; then Argon2id over the NFKC form of the password. Blocking:
// run it off the event loop. Every intermediate is wiped on every path. Thread-safe.
SecretBytes deriveMasterKey(QStringView password, QByteArrayView salt, const KdfParams& params);
// HKDF of a 32-byte master key into `encKey` and `authHash`; wipes the master key on every path.
AccountKeys expandMasterKey(SecretBytes masterKey);
// deriveMasterKey followed by expandMasterKey. Blocking; thread-safe.
AccountKeys deriveKeys(QStringView password, QByteArrayView salt, const KdfParams& params);
// The vault key (content key, non-extractable). Raises "Wrapped vault key must be 32 bytes", the
// envelope's length errors, or "decrypt-failed" "Could not unwrap the vault key" (a wrong password).
KeyHandle unwrapVaultKey(const KeyHandle& encKey, const WrappedVaultKey& wrapped);
// The vault key unwrapped under `encKey` (extractable for this moment only) and wrapped again under
// `wrapKey` with `associatedData`: how an unlock without the master password gets its own copy. Raises
// "Wrapped vault key must be 32 bytes" or "decrypt-failed" "Could not unwrap the vault key".
EncryptedEnvelope rewrapVaultKey(const KeyHandle& encKey, const WrappedVaultKey& wrapped, const KeyHandle& wrapKey,
                                 QByteArrayView associatedData);

} // namespace tamrel::crypto
