#pragma once

#include "crypto/SecretBytes.h"
#include "exchange/kdbx/Checked.h"
#include "exchange/kdbx/KdbxCredentials.h"

#include <QByteArrayView>

namespace tamrel::exchange::kdbx {

// The 32 bytes a key file stands for: an XML key file (version 1.0, Base64; 2.0, hex with its hash
// checked), exactly 32 bytes, 64 hex digits, or else the SHA-256 of the whole file. WrongCredentials for
// an XML key file whose hash does not match its key.
Checked<crypto::SecretBytes> keyFileKey(QByteArrayView keyFile);

// SHA-256 over the SHA-256 of the password's UTF-8 and the key file's key, whichever are given.
// WrongCredentials when neither is, or the key file is refused.
Checked<crypto::SecretBytes> compositeKey(const KdbxCredentials& credentials);

} // namespace tamrel::exchange::kdbx
