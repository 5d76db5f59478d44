#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <initializer_list>
#include <memory>

namespace tamrel::crypto {

// An owned byte buffer for secret material: move-only, never implicitly converted to QByteArray, and
// overwritten with zeros when destroyed or wiped. Safe to read from several threads; not to mutate.
class SecretBytes
{
public:
    SecretBytes() = default;
    // `size` zero bytes.
    explicit SecretBytes(qsizetype size);
    ~SecretBytes();

    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    static SecretBytes copyOf(QByteArrayView bytes);
    // Copies `bytes` and then overwrites the source, for secrets that arrive in a plain QByteArray.
    static SecretBytes takeFrom(QByteArray& bytes);

    unsigned char* data() { return m_data.get(); }
    const unsigned char* data() const { return m_data.get(); }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    QByteArrayView view() const { return {m_data.get(), m_size}; }

    // An explicit copy; the caller owns (and must not leak) the result.
    SecretBytes clone() const { return copyOf(view()); }
    // Constant-time comparison of contents (lengths are not secret).
    bool equals(QByteArrayView other) const;
    // Overwrites the contents with zeros and releases them.
    void wipe();

private:
    std::unique_ptr<unsigned char[]> m_data;
    qsizetype m_size = 0;
};

// Overwrites every byte of `bytes` with zero, in place.
void wipeBytes(QByteArray& bytes);
void wipeBytes(SecretBytes& bytes);

// The given arrays, in order, in a new secret buffer.
SecretBytes concatBytes(std::initializer_list<QByteArrayView> parts);

} // namespace tamrel::crypto
