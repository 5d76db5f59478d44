#pragma once

// Creating an account's key material, which the client never does (it only unwraps the vault key): for
// the development server's provisioning and for tests. Not part of the client's API.

#include "crypto/AccountKeys.h"
#include "crypto/KeyHandle.h"

#include <QByteArray>
#include <QStringView>

namespace tamrel::crypto::provision {

struct ProvisionedAccount
{
    QByteArray kdfSalt; // 16 random bytes
    KdfParams kdfParams;
    WrappedVaultKey wrappedVaultKey; // under encKey, "tamrel/v1/vault-key"
    SecretBytes authHash;            // what the client will send at sign-in
    KeyHandle vaultKey;              // extractable, for sealing the account's first records
};

// A new salt and vault key for `password`, the vault key wrapped exactly as unwrapVaultKey opens it.
// Blocking (one key derivation); thread-safe. Raises what deriveKeys raises.
ProvisionedAccount provisionAccount(QStringView password, const KdfParams& params);
// Wraps an extractable vault key under `encKey` with the vault-key context.
WrappedVaultKey wrapVaultKey(const KeyHandle& encKey, const KeyHandle& vaultKey);

} // namespace tamrel::crypto::provision
