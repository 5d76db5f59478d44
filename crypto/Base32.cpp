/*
 * Converts between bytes and Base32 text through a bit buffer that both directions fill from the
 * right and empty from the left, 8 bits against 5. Bits already used are not cleared: they shift
 * out of the 32-bit buffer or are masked off.
 */
#include "crypto/Base32.h"

namespace tamrel::crypto {
namespace {

constexpr char kBase32Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

int digitValue(QChar c)
{
    const char16_t u = c.toUpper().unicode();
    if (u >= u'A' && u <= u'Z')
        return u - u'A';
    if (u >= u'2' && u <= u'7')
        return u - u'2' + 26;
    return -1;
}

} // namespace

QString base32Encode(QByteArrayView bytes)
{
    QString text;
    quint32 buffer = 0;
    int bits = 0;
    for (const char byte : bytes) {
        buffer = (buffer << 8) | static_cast<unsigned char>(byte);
        bits += 8;
        while (bits >= 5) {
            text.append(QLatin1Char(kBase32Alphabet[(buffer >> (bits - 5)) & 0x1f]));
            bits -= 5;
        }
    }
    // Leftover bits are filled up with zeros on the right and no '=' is added: 0x66 gives 01100
    // (M), then 110 becomes 11000 (Y), so "MY".
    if (bits > 0)
        text.append(QLatin1Char(kBase32Alphabet[(buffer << (5 - bits)) & 0x1f]));
    return text;
}

std::optional<QByteArray> base32Decode(const QString& text)
{
    QString compact = text;
    // Spaces go first, so that padding split by them still counts as trailing; an '=' further in
    // fails in digitValue.
    compact.remove(u' ');
    while (compact.endsWith(u'='))
        compact.chop(1);
    if (compact.isEmpty())
        return std::nullopt;
    QByteArray bytes;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar c : compact) {
        const int value = digitValue(c);
        if (value < 0)
            return std::nullopt;
        buffer = (buffer << 5) | static_cast<quint32>(value);
        bits += 5;
        if (bits >= 8) {
            bytes.append(static_cast<char>((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    return bytes;
}

} // namespace tamrel::crypto
