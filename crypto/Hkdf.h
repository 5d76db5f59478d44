#pragma once

#include "crypto/KeyHandle.h"
#include "crypto/SecretBytes.h"

#include <QByteArrayView>

namespace tamrel::crypto {

// HKDF-SHA-256 (RFC 5869). An empty salt is the RFC default of 32 zero bytes. Thread-safe.
SecretBytes hkdfBytes(QByteArrayView inputKeyMaterial, QByteArrayView salt, QByteArrayView info, qsizetype length);
// A non-extractable AES-256-GCM wrapping key (usages wrapKey, unwrapKey) from the first 32 output bytes.
KeyHandle hkdfKey(QByteArrayView inputKeyMaterial, QByteArrayView salt, QByteArrayView info);

} // namespace tamrel::crypto
