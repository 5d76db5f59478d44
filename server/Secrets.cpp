/*
 * Derives and checks the stored forms of secrets and generates random codes and tokens.
 * makeVerifier and matchesVerifier must use the same purpose, salt and length, or a correct secret
 * no longer matches.
 */
#include "server/Secrets.h"

#include "crypto/Hkdf.h"
#include "crypto/Random.h"
#include "crypto/SecretBytes.h"

#include <QCryptographicHash>

namespace tamrel::server {
namespace {

constexpr qsizetype kSaltBytes = 16;
constexpr qsizetype kHashBytes = 32;

} // namespace

Verifier makeVerifier(QByteArrayView secret, QStringView purpose)
{
    Verifier verifier;
    verifier.salt = crypto::randomPublicBytes(kSaltBytes);
    const crypto::SecretBytes hash = crypto::hkdfBytes(secret, verifier.salt, purpose.toUtf8(), kHashBytes);
    verifier.hash = hash.view().toByteArray();
    return verifier;
}

bool matchesVerifier(QByteArrayView secret, const Verifier& verifier, QStringView purpose)
{
    // A record without a salt or with a hash of another length matches no secret, and the
    // derivation is skipped.
    if (verifier.salt.isEmpty() || verifier.hash.size() != kHashBytes)
        return false;
    const crypto::SecretBytes hash = crypto::hkdfBytes(secret, verifier.salt, purpose.toUtf8(), kHashBytes);
    return hash.equals(verifier.hash);
}

QByteArray lookupDigest(QStringView secret)
{
    return QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256);
}

QString randomUrlSafeText()
{
    const QByteArray bytes = crypto::randomPublicBytes(32);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomDigits(int digits)
{
    QString code;
    code.reserve(digits);
    for (int i = 0; i < digits; ++i) {
        // Rejection sampling keeps every digit uniform.
        quint32 value = 0;
        // 4294967290 is the largest multiple of ten that fits in 32 bits; the six values from
        // there up would favour the digits 0 to 5.
        do {
            value = crypto::randomUint32();
        } while (value >= 4294967290u);
        code.append(QChar(u'0' + static_cast<char16_t>(value % 10)));
    }
    return code;
}

} // namespace tamrel::server
