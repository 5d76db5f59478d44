/*
 * Holds secret bytes in a single-owner buffer and clears them before the memory is freed.
 * Destruction and move assignment both go through wipe, while copies are made only by copyOf,
 * which clone and takeFrom build on. An empty buffer has a null pointer and size 0.
 */
#include "crypto/SecretBytes.h"

#include <openssl/crypto.h>

#include <cstring>
#include <utility>

namespace tamrel::crypto {

// make_unique zero-fills the array. A size of zero or less allocates nothing.
SecretBytes::SecretBytes(qsizetype size)
    : m_data(size > 0 ? std::make_unique<unsigned char[]>(static_cast<size_t>(size)) : nullptr),
      m_size(size > 0 ? size : 0)
{}

SecretBytes::~SecretBytes()
{
    wipe();
}

// The source's size is reset along with its pointer; otherwise it would report bytes it no longer
// has.
SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : m_data(std::move(other.m_data)), m_size(std::exchange(other.m_size, 0))
{}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept
{
    if (this != &other) {
        // Without this the old array would be freed with its contents intact.
        wipe();
        m_data = std::move(other.m_data);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

SecretBytes SecretBytes::copyOf(QByteArrayView bytes)
{
    SecretBytes result(bytes.size());
    if (!bytes.isEmpty())
        std::memcpy(result.data(), bytes.data(), static_cast<size_t>(bytes.size()));
    return result;
}

SecretBytes SecretBytes::takeFrom(QByteArray& bytes)
{
    SecretBytes result = copyOf(bytes);
    wipeBytes(bytes);
    return result;
}

bool SecretBytes::equals(QByteArrayView other) const
{
    if (other.size() != m_size)
        return false;
    return m_size == 0 || CRYPTO_memcmp(m_data.get(), other.data(), static_cast<size_t>(m_size)) == 0;
}

void SecretBytes::wipe()
{
    // OPENSSL_cleanse is used because a plain memset just before a free may be optimised away.
    if (m_data)
        OPENSSL_cleanse(m_data.get(), static_cast<size_t>(m_size));
    m_data.reset();
    m_size = 0;
}

void wipeBytes(QByteArray& bytes)
{
    // data() detaches first, so a shared copy elsewhere is not touched; the caller owns this one.
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
}

// Unlike SecretBytes::wipe, this keeps the buffer and its size.
void wipeBytes(SecretBytes& bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
}

SecretBytes concatBytes(std::initializer_list<QByteArrayView> parts)
{
    qsizetype total = 0;
    for (const QByteArrayView& part : parts)
        total += part.size();
    SecretBytes result(total);
    qsizetype offset = 0;
    for (const QByteArrayView& part : parts) {
        // An empty part may have a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!part.isEmpty())
            std::memcpy(result.data() + offset, part.data(), static_cast<size_t>(part.size()));
        offset += part.size();
    }
    return result;
}

} // namespace tamrel::crypto
