#pragma once

#include "exchange/kdbx/KdbxCredentials.h"
#include "exchange/kdbx/KdbxReadResult.h"

#include <QByteArray>

namespace tamrel::exchange {

// Reads the entries of a KeePass database (format 3.1, 4.0 or 4.1; AES-256-CBC or ChaCha20; AES-KDF,
// Argon2d or Argon2id) opened with `credentials`. The file is untrusted: sizes, nesting and KDF costs are
// bounded (exchange/kdbx/KdbxLimits.h) and every refusal is a KdbxError, never an exception.
// Blocking for as long as the file's KDF takes (up to several seconds); thread-safe.
KdbxReadResult readKdbx(const QByteArray& file, const KdbxCredentials& credentials);

} // namespace tamrel::exchange
