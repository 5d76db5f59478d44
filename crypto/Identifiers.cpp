/*
 * Validates UUIDs and creates random identifiers. requireUuidV4 lower-cases before it checks, so
 * callers get one spelling of an id whatever case they were given.
 */
#include "crypto/Identifiers.h"

#include "crypto/CryptoError.h"
#include "crypto/Encoding.h"
#include "crypto/Random.h"

namespace tamrel::crypto {
namespace {

bool isLowerHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

bool isLowerUuidV4(QStringView id)
{
    if (id.size() != 36)
        return false;
    for (qsizetype i = 0; i < id.size(); ++i) {
        // These positions split the 36 characters into groups of 8, 4, 4, 4 and 12.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != u'-' : !isLowerHex(id[i]))
            return false;
    }
    // Position 14 holds the version digit. The digit at 19 starts with the variant bits 10, which
    // leaves 8, 9, a or b.
    const QChar variant = id[19];
    return id[14] == u'4' && (variant == u'8' || variant == u'9' || variant == u'a' || variant == u'b');
}

} // namespace

QString requireUuidV4(QStringView id, QStringView label)
{
    const QString lower = id.toString().toLower();
    if (!isLowerUuidV4(lower))
        throw CryptoError::invalidInput(label.toString() + QStringLiteral(" id must be a UUID v4"));
    return lower;
}

QString newItemId()
{
    QByteArray bytes = randomPublicBytes(16);
    // Fixes the version and variant bits and keeps the rest random: 0xab becomes 0x4b in byte 6,
    // and 0xff becomes 0xbf in byte 8.
    bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
    const QByteArray hex = bytes.toHex();
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' +
                               hex.mid(20));
}

QString newOfferId()
{
    const QByteArray bytes = randomPublicBytes(16);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace tamrel::crypto
