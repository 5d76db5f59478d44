#pragma once

#include "crypto/SecretBytes.h"
#include "exchange/kdbx/Checked.h"
#include "exchange/kdbx/VariantDictionary.h"

#include <QByteArray>

namespace tamrel::exchange::kdbx {

// How a database turns its composite key into the key its other keys come from.
struct KdfParameters
{
    enum class Kind { AesKdf, Argon2d, Argon2id };

    Kind kind = Kind::Argon2id;
    QByteArray seed;    // AES-KDF seed or Argon2 salt
    quint64 rounds = 0; // AES-KDF rounds or Argon2 iterations
    quint64 memoryBytes = 0;
    quint32 parallelism = 1;
    quint32 version = 0x13;
    QByteArray secretKey;
    QByteArray associatedData;

    // From the 4.x header's dictionary. UnknownKdf for another algorithm or Argon2 version, TooLarge past
    // the bounds of KdbxLimits.h, Damaged for missing or impossible values.
    static Checked<KdfParameters> fromDictionary(const VariantDictionary& dictionary);
    // The same bounds for the 3.1 header's AES-KDF fields.
    static Checked<KdfParameters> aesKdf(QByteArrayView seed, quint64 rounds);

    VariantDictionary toDictionary() const;

    // The transformed key. Blocking: as long as the parameters make it (bounded by the checks above).
    crypto::SecretBytes transform(const crypto::SecretBytes& compositeKey) const;
};

} // namespace tamrel::exchange::kdbx
