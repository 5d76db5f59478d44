#pragma once

#include "crypto/SecretBytes.h"

#include <memory>

namespace tamrel::crypto {

namespace detail {
struct KeyMaterial;
}

enum class KeyAlgorithm { AesGcm, EcdhP256Private };

enum class KeyUsage : unsigned {
    Encrypt = 1u << 0,
    Decrypt = 1u << 1,
    WrapKey = 1u << 2,
    UnwrapKey = 1u << 3,
    DeriveBits = 1u << 4,
};

// An opaque key: its material, algorithm, permitted usages and extractable flag. Operations check the
// usage they need, so a content key cannot wrap, a wrapping key cannot encrypt, and a key that is not
// extractable never yields its bytes. Copies share the same immutable material, which is wiped when
// the last copy goes; a handle may be used from several threads at once.
class KeyHandle
{
public:
    KeyHandle();
    ~KeyHandle();
    KeyHandle(const KeyHandle&);
    KeyHandle& operator=(const KeyHandle&);
    KeyHandle(KeyHandle&&) noexcept;
    KeyHandle& operator=(KeyHandle&&) noexcept;

    bool isNull() const { return !m_material; }
    KeyAlgorithm algorithm() const;
    bool allows(KeyUsage usage) const;
    bool isExtractable() const;

    // The raw bytes of an extractable AES key; raises "invalid-input" for any other key.
    SecretBytes exportRaw() const;

    explicit KeyHandle(std::shared_ptr<const detail::KeyMaterial> material);
    const detail::KeyMaterial* material() const { return m_material.get(); }

private:
    std::shared_ptr<const detail::KeyMaterial> m_material;
};

} // namespace tamrel::crypto
