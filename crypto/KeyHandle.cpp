/*
 * Creates key handles and enforces what each key may do. The make functions fill a KeyMaterial and
 * give it to a handle that holds it as const, so its usages and extractable flag no longer change.
 * Operations reach the key through aesKeyFor or ecdhKeyFor, which throw unless both algorithm and
 * usage match.
 */
#include "crypto/KeyHandle.h"

#include "crypto/CryptoError.h"
#include "crypto/detail/KeyMaterial.h"

namespace tamrel::crypto {
namespace {

CryptoError usageRefused()
{
    return CryptoError::invalidInput(QStringLiteral("The key does not permit this operation"));
}

unsigned bit(KeyUsage usage)
{
    return static_cast<unsigned>(usage);
}

} // namespace

KeyHandle::KeyHandle() = default;
KeyHandle::~KeyHandle() = default;
KeyHandle::KeyHandle(const KeyHandle&) = default;
KeyHandle& KeyHandle::operator=(const KeyHandle&) = default;
KeyHandle::KeyHandle(KeyHandle&&) noexcept = default;
KeyHandle& KeyHandle::operator=(KeyHandle&&) noexcept = default;

KeyHandle::KeyHandle(std::shared_ptr<const detail::KeyMaterial> material) : m_material(std::move(material)) {}

KeyAlgorithm KeyHandle::algorithm() const
{
    // An empty handle also reports AesGcm, so this value alone does not show that a key is
    // present.
    return m_material ? m_material->algorithm : KeyAlgorithm::AesGcm;
}

bool KeyHandle::allows(KeyUsage usage) const
{
    // A content key has usages 1 | 2 = 3; testing WrapKey, which is 4, gives 3 & 4 = 0 and is
    // refused.
    return m_material && (m_material->usages & bit(usage)) != 0;
}

bool KeyHandle::isExtractable() const
{
    return m_material && m_material->extractable;
}

SecretBytes KeyHandle::exportRaw() const
{
    if (!m_material || !m_material->extractable || m_material->algorithm != KeyAlgorithm::AesGcm)
        throw usageRefused();
    // The caller gets its own copy, so wiping or changing it leaves the shared material intact.
    return m_material->aesKey.clone();
}

namespace detail {

KeyHandle makeAesKey(SecretBytes raw, std::initializer_list<KeyUsage> usages, bool extractable)
{
    if (raw.size() != kAesKeyBytes)
        throw CryptoError::invalidInput(QStringLiteral("AES keys must be 32 bytes"));
    auto material = std::make_shared<KeyMaterial>();
    material->algorithm = KeyAlgorithm::AesGcm;
    for (KeyUsage usage : usages)
        material->usages |= bit(usage);
    material->extractable = extractable;
    material->aesKey = std::move(raw);
    return KeyHandle(std::move(material));
}

KeyHandle makeContentKey(SecretBytes raw, bool extractable)
{
    return makeAesKey(std::move(raw), {KeyUsage::Encrypt, KeyUsage::Decrypt}, extractable);
}

// Being non-extractable, such a key makes exportRaw throw, so wrapRawKey cannot wrap it in turn.
KeyHandle makeWrappingKey(SecretBytes raw)
{
    return makeAesKey(std::move(raw), {KeyUsage::WrapKey, KeyUsage::UnwrapKey}, false);
}

KeyHandle makeEcdhPrivateKey(PkeyPtr key)
{
    auto material = std::make_shared<KeyMaterial>();
    material->algorithm = KeyAlgorithm::EcdhP256Private;
    material->usages = bit(KeyUsage::DeriveBits);
    material->extractable = false;
    material->pkey = std::move(key);
    return KeyHandle(std::move(material));
}

// The reference points into the handle's material, so it must not be used after the last handle
// sharing that material is gone.
const SecretBytes& aesKeyFor(const KeyHandle& key, KeyUsage usage)
{
    const KeyMaterial* material = key.material();
    if (!material || material->algorithm != KeyAlgorithm::AesGcm || !key.allows(usage))
        throw usageRefused();
    return material->aesKey;
}

// The pointer is borrowed: the material keeps ownership, and the caller must not free it.
EVP_PKEY* ecdhKeyFor(const KeyHandle& key, KeyUsage usage)
{
    const KeyMaterial* material = key.material();
    if (!material || material->algorithm != KeyAlgorithm::EcdhP256Private || !key.allows(usage))
        throw usageRefused();
    return material->pkey.get();
}

} // namespace detail
} // namespace tamrel::crypto
