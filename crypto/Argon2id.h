#pragma once

#include "crypto/SecretBytes.h"

#include <QByteArrayView>

namespace tamrel::crypto {

// Argon2id version 0x13 with a 32-byte output. Parameters must already be within the accepted limits.
// One lane goes through libsodium's vectorised code, several through libargon2: both give the same
// bytes. Blocking (tens to hundreds of milliseconds); thread-safe.
SecretBytes argon2id(QByteArrayView password, QByteArrayView salt, quint32 memoryKib, quint32 iterations,
                     quint32 parallelism);

namespace argon2 {
// The two back ends on their own, so that their agreement can be checked. libargon2 also takes the
// optional secret and associated data of the full algorithm.
SecretBytes withLibsodium(QByteArrayView password, QByteArrayView salt, quint32 memoryKib, quint32 iterations);
SecretBytes withLibargon2(QByteArrayView password, QByteArrayView salt, quint32 memoryKib, quint32 iterations,
                          quint32 parallelism, QByteArrayView secret = {}, QByteArrayView associatedData = {});
} // namespace argon2

} // namespace tamrel::crypto
