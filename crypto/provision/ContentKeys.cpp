/*
 * Makes content keys from random or supplied bytes, leaving the length check and the usages to the
 * shared key factory.
 */
#include "crypto/provision/ContentKeys.h"

#include "crypto/Random.h"
#include "crypto/detail/KeyMaterial.h"

namespace tamrel::crypto::provision {

KeyHandle newContentKey(bool extractable)
{
    return detail::makeContentKey(randomBytes(detail::kAesKeyBytes), extractable);
}

KeyHandle importContentKey(SecretBytes raw, bool extractable)
{
    return detail::makeContentKey(std::move(raw), extractable);
}

} // namespace tamrel::crypto::provision
