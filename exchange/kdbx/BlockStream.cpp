/*
 * Splits a payload into checked blocks and joins such blocks back together, in two layouts: one
 * authenticates each block with a keyed HMAC, the other stores a plain SHA-256. Both number the
 * blocks from 0 and end with an empty block, and each writer produces what its reader accepts.
 * Readers collect the data as they go but return it only once the end block has been reached and
 * checked.
 */
#include "exchange/kdbx/BlockStream.h"

#include "exchange/kdbx/ByteReader.h"
#include "exchange/kdbx/KdbxCrypto.h"
#include "exchange/kdbx/KdbxLimits.h"

#include <QtEndian>

namespace tamrel::exchange::kdbx {

namespace {

constexpr qsizetype kBlockSize = 1024 * 1024;

// The type sets the width, and with it what gets hashed or stored: 8 bytes for a quint64 index, 4
// for a qint32 size.
template <typename T> QByteArray littleEndianBytes(T value)
{
    QByteArray out(sizeof(T), '\0');
    qToLittleEndian(value, out.data());
    return out;
}

} // namespace

QByteArray hmacBlockKey(QByteArrayView hmacKeyBase, quint64 index)
{
    // The index goes in before the base; the other order would give a different key. Callers wipe
    // the returned copy.
    const crypto::SecretBytes key = sha512({littleEndianBytes(index), hmacKeyBase});
    return key.view().toByteArray();
}

Checked<QByteArray> readHmacBlocks(QByteArrayView stream, QByteArrayView hmacKeyBase)
{
    ByteReader reader(stream);
    QByteArray out;
    for (quint64 index = 0;; ++index) {
        const auto mac = reader.take(32);
        const auto sizeField = reader.take(4);
        if (!mac || !sizeField)
            return KdbxError::Damaged;
        const qint32 size = qFromLittleEndian<qint32>(sizeField->data());
        if (size < 0)
            return KdbxError::Damaged;
        // Checked before the block is taken, so the joined output never passes the bound.
        if (out.size() + size > kMaxPayloadBytes)
            return KdbxError::TooLarge;
        const auto data = reader.take(size);
        if (!data)
            return KdbxError::Damaged;
        QByteArray key = hmacBlockKey(hmacKeyBase, index);
        // The index is not stored in the stream but counted here, so a moved or dropped block
        // fails its check.
        const QByteArray expected = hmacSha256(key, {littleEndianBytes(index), *sizeField, *data});
        crypto::wipeBytes(key);
        if (!constantTimeEqual(expected, *mac))
            return KdbxError::Damaged;
        // Tested after the HMAC, so the end marker is authenticated like the other blocks.
        if (size == 0)
            return out;
        out.append(*data);
    }
}

QByteArray writeHmacBlocks(QByteArrayView data, QByteArrayView hmacKeyBase)
{
    QByteArray out;
    qsizetype offset = 0;
    for (quint64 index = 0;; ++index) {
        // 2.5 MiB gives blocks of 1, 1 and 0.5 MiB, then the empty one at index 3. Empty data
        // gives the empty block alone.
        const QByteArrayView block = data.sliced(offset, std::min(kBlockSize, data.size() - offset));
        const QByteArray sizeField = littleEndianBytes<qint32>(static_cast<qint32>(block.size()));
        QByteArray key = hmacBlockKey(hmacKeyBase, index);
        out.append(hmacSha256(key, {littleEndianBytes(index), sizeField, block}));
        crypto::wipeBytes(key);
        out.append(sizeField);
        out.append(block);
        offset += block.size();
        if (block.isEmpty())
            return out;
    }
}

Checked<QByteArray> readHashedBlocks(QByteArrayView stream)
{
    ByteReader reader(stream);
    QByteArray out;
    for (quint32 index = 0;; ++index) {
        const auto storedIndex = reader.read<quint32>();
        const auto hash = reader.take(32);
        const auto size = reader.read<qint32>();
        // The failure test comes first, because the values may be dereferenced only when every
        // read succeeded.
        if (reader.failed() || *storedIndex != index || *size < 0)
            return KdbxError::Damaged;
        if (out.size() + *size > kMaxPayloadBytes)
            return KdbxError::TooLarge;
        const auto data = reader.take(*size);
        if (!data)
            return KdbxError::Damaged;
        // The end block carries 32 zero bytes, not the SHA-256 of no data.
        if (*size == 0)
            return *hash == QByteArray(32, '\0') ? Checked<QByteArray>(out) : Checked<QByteArray>(KdbxError::Damaged);
        if (!constantTimeEqual(sha256({*data}).view(), *hash))
            return KdbxError::Damaged;
        out.append(*data);
    }
}

QByteArray writeHashedBlocks(QByteArrayView data)
{
    QByteArray out;
    qsizetype offset = 0;
    for (quint32 index = 0;; ++index) {
        const QByteArrayView block = data.sliced(offset, std::min(kBlockSize, data.size() - offset));
        out.append(littleEndianBytes(index));
        out.append(block.isEmpty() ? QByteArray(32, '\0') : sha256({block}).view().toByteArray());
        out.append(littleEndianBytes<qint32>(static_cast<qint32>(block.size())));
        out.append(block);
        offset += block.size();
        if (block.isEmpty())
            return out;
    }
}

} // namespace tamrel::exchange::kdbx
