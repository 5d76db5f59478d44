#pragma once

#include "crypto/SecretBytes.h"
#include "exchange/kdbx/Checked.h"

#include <QByteArray>
#include <QByteArrayView>

namespace tamrel::exchange::kdbx {

// Inflates a gzip member. Damaged for a broken or cut stream, TooLarge once the output would pass
// `limit` bytes (checked while inflating, so a bomb never fills memory). The output is wiped on refusal.
Checked<crypto::SecretBytes> gunzip(QByteArrayView compressed, qsizetype limit);
QByteArray gzip(QByteArrayView plain);

} // namespace tamrel::exchange::kdbx
