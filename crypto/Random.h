#pragma once

#include "crypto/SecretBytes.h"

#include <QByteArray>

namespace tamrel::crypto {

// Bytes from the platform's cryptographically secure source. Thread-safe. The process aborts if the
// source fails: there is no weaker fallback.
SecretBytes randomBytes(qsizetype count);
// Random bytes that are not secret (IVs).
QByteArray randomPublicBytes(qsizetype count);
// One uniformly distributed 32-bit value from the secure source.
quint32 randomUint32();

} // namespace tamrel::crypto
