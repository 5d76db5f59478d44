#pragma once

#include "crypto/SecretBytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace tamrel::crypto {

// The UTF-8 form of `text`, in a wiped buffer (it may be a password).
SecretBytes utf8Encode(QStringView text);
// Strict UTF-8 decoding: an invalid byte, truncated sequence, overlong form, encoded surrogate or code
// point above U+10FFFF raises "invalid-input" "Invalid UTF-8"; nothing is replaced. A leading
// byte-order mark is dropped.
QString utf8Decode(QByteArrayView bytes);
// True when `bytes` is well-formed UTF-8 (the test utf8Decode applies).
bool isWellFormedUtf8(QByteArrayView bytes) noexcept;

// Standard Base64 with "=" padding and no line breaks. Linear; no per-character allocation.
QString bytesToBase64(QByteArrayView bytes);
// Strict standard Base64: groups of four alphabet characters, the last of which may end in "=" or
// "=="; anything else (white space, URL-safe characters, missing padding) raises "invalid-input"
// "Invalid base64". Leftover bits of a padded last group are ignored.
QByteArray base64ToBytes(QStringView text);
// The same decoding straight into a wiped buffer, for values that are secret once decoded.
SecretBytes base64ToSecretBytes(QStringView text);

} // namespace tamrel::crypto
