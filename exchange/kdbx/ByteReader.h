#pragma once

#include <QByteArrayView>
#include <QtEndian>

#include <optional>

namespace tamrel::exchange::kdbx {

// Little-endian reads from untrusted bytes: every read checks the bounds and says nothing more once one
// has failed, so a parser tests `failed()` once at the end of a field.
class ByteReader
{
public:
    explicit ByteReader(QByteArrayView bytes) : m_bytes(bytes) {}

    qsizetype position() const { return m_position; }
    qsizetype remaining() const { return m_bytes.size() - m_position; }
    bool atEnd() const { return remaining() == 0; }
    bool failed() const { return m_failed; }

    std::optional<QByteArrayView> take(qsizetype count)
    {
        if (m_failed || count < 0 || count > remaining()) {
            m_failed = true;
            return std::nullopt;
        }
        const QByteArrayView part = m_bytes.sliced(m_position, count);
        m_position += count;
        return part;
    }

    template <typename T> std::optional<T> read()
    {
        const auto part = take(sizeof(T));
        if (!part)
            return std::nullopt;
        return qFromLittleEndian<T>(part->data());
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_position = 0;
    bool m_failed = false;
};

} // namespace tamrel::exchange::kdbx
