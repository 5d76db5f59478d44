/*
 * Builds a new account's key material: a random salt, the keys derived from the password, and a
 * fresh vault key wrapped under the derived encryption key. That encryption key is not returned,
 * so unwrapping later means deriving it again from the password with the same salt and parameters.
 */
#include "crypto/provision/AccountProvisioning.h"

#include "crypto/Contexts.h"
#include "crypto/EncryptedEnvelope.h"
#include "crypto/Random.h"
#include "crypto/provision/ContentKeys.h"

namespace tamrel::crypto::provision {

ProvisionedAccount provisionAccount(QStringView password, const KdfParams& params)
{
    ProvisionedAccount account;
    account.kdfSalt = randomPublicBytes(kKdfSaltBytes);
    account.kdfParams = params;
    AccountKeys keys = deriveKeys(password, account.kdfSalt, params);
    account.vaultKey = newContentKey(true);
    account.wrappedVaultKey = wrapVaultKey(keys.encKey, account.vaultKey);
    account.authHash = std::move(keys.authHash);
    return account;
}

WrappedVaultKey wrapVaultKey(const KeyHandle& encKey, const KeyHandle& vaultKey)
{
    return wrapRawKey(encKey, vaultKey, contexts::kVaultKey);
}

} // namespace tamrel::crypto::provision
