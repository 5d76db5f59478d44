#pragma once

#include "exchange/kdbx/Checked.h"

#include <QByteArray>
#include <QByteArrayView>

namespace tamrel::exchange::kdbx {

// The 4.x HMAC block stream: blocks of [HMAC-SHA-256, int32 size, data], each authenticated with a key
// made from `hmacKeyBase` (64 bytes) and the block's index, ending with an empty block. Damaged when a
// block's code does not hold or the stream is cut short; TooLarge past the payload bound.
Checked<QByteArray> readHmacBlocks(QByteArrayView stream, QByteArrayView hmacKeyBase);
QByteArray writeHmacBlocks(QByteArrayView data, QByteArrayView hmacKeyBase);

// The key that authenticates block `index`; the header uses index 2^64 - 1.
QByteArray hmacBlockKey(QByteArrayView hmacKeyBase, quint64 index);

// The 3.1 hashed block stream: blocks of [uint32 index, SHA-256, int32 size, data], ending with an empty
// block whose hash is zero. Damaged as above.
Checked<QByteArray> readHashedBlocks(QByteArrayView stream);
QByteArray writeHashedBlocks(QByteArrayView data);

} // namespace tamrel::exchange::kdbx
