#pragma once

#include "exchange/kdbx/KdbxContent.h"
#include "exchange/kdbx/KdbxCredentials.h"
#include "exchange/kdbx/KdbxWriteOptions.h"

#include <QByteArray>

namespace tamrel::exchange {

// A KeePass 4.1 database of `content`, encrypted with `cipher` under a key from `credentials` through
// Argon2id with `argon2`, gzip-compressed, passwords protected with the ChaCha20 inner stream. Empty when
// the credentials give no key or the Argon2id parameters lie outside what the reader accepts.
// Blocking for as long as Argon2id takes; thread-safe.
QByteArray writeKdbx(const KdbxContent& content, const KdbxCredentials& credentials, KdbxCipher cipher,
                     const KdbxArgon2Parameters& argon2);

} // namespace tamrel::exchange
