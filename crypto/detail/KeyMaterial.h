#pragma once

// Inside the crypto library only: how key handles are made and how their material is reached.

#include "crypto/KeyHandle.h"
#include "crypto/SecretBytes.h"

#include <openssl/evp.h>

#include <initializer_list>
#include <memory>

namespace tamrel::crypto::detail {

struct PkeyDeleter
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

struct KeyMaterial
{
    KeyAlgorithm algorithm = KeyAlgorithm::AesGcm;
    unsigned usages = 0;
    bool extractable = false;
    SecretBytes aesKey; // 32 bytes for AesGcm
    PkeyPtr pkey;       // for EcdhP256Private
};

inline constexpr qsizetype kAesKeyBytes = 32;

// An AES-256-GCM key from exactly 32 raw bytes (anything else is refused, so no key is ever AES-128).
KeyHandle makeAesKey(SecretBytes raw, std::initializer_list<KeyUsage> usages, bool extractable);
KeyHandle makeContentKey(SecretBytes raw, bool extractable);
KeyHandle makeWrappingKey(SecretBytes raw);
KeyHandle makeEcdhPrivateKey(PkeyPtr key);

// The raw AES key if `key` is an AES key that permits `usage`; otherwise "invalid-input".
const SecretBytes& aesKeyFor(const KeyHandle& key, KeyUsage usage);
// The EVP key if `key` is an ECDH private key that permits `usage`; otherwise "invalid-input".
EVP_PKEY* ecdhKeyFor(const KeyHandle& key, KeyUsage usage);

} // namespace tamrel::crypto::detail
