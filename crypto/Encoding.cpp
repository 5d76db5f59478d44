/*
 * Converts text to and from bytes, as UTF-8 and as Base64; decoding rejects malformed input
 * instead of repairing it. Both Base64 decoders take the same path: paddingOf checks the length
 * and counts the '=' signs, decodedLength sizes the buffer, and decodeInto fills it and throws if
 * a bad character turned up. They differ in the buffer they fill, plain or secret. UTF-8 decoding
 * validates the whole input before Qt's decoder sees it.
 */
#include "crypto/Encoding.h"

#include "crypto/CryptoError.h"

#include <QStringDecoder>

#include <array>
#include <cstring>

namespace tamrel::crypto {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each character's six bits, or kNotBase64 for a character outside the alphabet.
constexpr quint8 kNotBase64 = 0x80;

// Inverts the alphabet at compile time, so encoder and decoder cannot disagree: 'A' maps to 0 and
// '/' to 63, while the 64 ASCII codes outside the alphabet keep the marker.
constexpr std::array<quint8, 128> makeDecodeTable()
{
    std::array<quint8, 128> table{};
    for (auto& entry : table)
        entry = kNotBase64;
    // Stops at 64 to leave out the string's terminating NUL, which must stay marked as invalid.
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<quint8>(i);
    return table;
}

constexpr std::array<quint8, 128> kDecodeTable = makeDecodeTable();

// The range check must come before the lookup, since the table covers ASCII alone. The marker's
// bit lies above the six value bits, so it survives being OR-ed with valid sextets.
unsigned sextet(char16_t c)
{
    return c < 128 ? kDecodeTable[c] : kNotBase64;
}

CryptoError invalidBase64()
{
    return CryptoError::invalidInput(QStringLiteral("Invalid base64"));
}

// The number of '=' that end `text`; throws when its length cannot be strict Base64.
qsizetype paddingOf(QStringView text)
{
    const qsizetype length = text.size();
    if (length % 4 != 0)
        throw invalidBase64();
    // Past the empty case the length is at least four, so reading text[length - 2] is in range. A
    // third '=', as in "A===", is not counted here; decodeInto meets it as a bad character.
    if (length == 0 || text[length - 1] != u'=')
        return 0;
    return text[length - 2] == u'=' ? 2 : 1;
}

// For example, "TQ==" has padding 2 and gives 4 / 4 * 3 - 2 = 1 byte.
qsizetype decodedLength(QStringView text, qsizetype padding)
{
    return text.size() / 4 * 3 - padding;
}

// Decodes and checks in the same pass: an '=' anywhere but in the padding, or any character outside the
// alphabet, makes it throw once everything is read. `out` holds decodedLength bytes.
void decodeInto(QStringView text, qsizetype padding, unsigned char* out)
{
    const char16_t* in = reinterpret_cast<const char16_t*>(text.utf16());
    // A padded last group stays out of the main loop, which writes three bytes per group and would
    // run past the end of `out`.
    const qsizetype wholeQuads = text.size() / 4 - (padding > 0 ? 1 : 0);
    unsigned seen = 0;
    for (qsizetype quad = 0; quad < wholeQuads; ++quad, in += 4, out += 3) {
        const unsigned a = sextet(in[0]);
        const unsigned b = sextet(in[1]);
        const unsigned c = sextet(in[2]);
        const unsigned d = sextet(in[3]);
        seen |= a | b | c | d;
        out[0] = static_cast<unsigned char>((a << 2) | (b >> 4));
        out[1] = static_cast<unsigned char>((b << 4) | (c >> 2));
        out[2] = static_cast<unsigned char>((c << 6) | d);
    }
    // "TQ==" gives a = 19 and b = 16, so the byte is (19 << 2) | (16 >> 4) = 77, 'M'.
    if (padding > 0) {
        const unsigned a = sextet(in[0]);
        const unsigned b = sextet(in[1]);
        seen |= a | b;
        out[0] = static_cast<unsigned char>((a << 2) | (b >> 4));
        if (padding == 1) {
            const unsigned c = sextet(in[2]);
            seen |= c;
            out[1] = static_cast<unsigned char>((b << 4) | (c >> 2));
        }
    }
    if (seen & kNotBase64)
        throw invalidBase64();
}

} // namespace

SecretBytes utf8Encode(QStringView text)
{
    QByteArray utf8 = text.toUtf8();
    return SecretBytes::takeFrom(utf8);
}

bool isWellFormedUtf8(QByteArrayView bytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // Item texts are mostly ASCII: skip it eight bytes at a time.
        while (n - i >= 8) {
            // memcpy allows a read at any alignment. The mask tests the top bit of each byte, so
            // byte order does not matter.
            quint64 word = 0;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i == n)
            break;
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The lead byte decides how many bytes follow and which range the second one may take;
        // later bytes take the full 0x80 to 0xBF.
        int continuation = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf) {
            continuation = 1;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            continuation = 2;
            if (lead == 0xe0)
                low = 0xa0; // overlong
            else if (lead == 0xed)
                high = 0x9f; // surrogates
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            continuation = 3;
            if (lead == 0xf0)
                low = 0x90; // overlong
            else if (lead == 0xf4)
                high = 0x8f; // above U+10FFFF
        } else {
            // Stray continuation bytes, the leads 0xC0 and 0xC1 (overlong by nature) and 0xF5 to
            // 0xFF end up here.
            return false;
        }
        // Guards the reads below: a three-byte lead with two bytes left gives 2 <= 2 and is
        // rejected as truncated.
        if (n - i <= continuation)
            return false;
        if (p[i + 1] < low || p[i + 1] > high)
            return false;
        for (int k = 2; k <= continuation; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xbf)
                return false;
        }
        i += continuation + 1;
    }
    return true;
}

QString utf8Decode(QByteArrayView bytes)
{
    if (!isWellFormedUtf8(bytes))
        throw CryptoError::invalidInput(QStringLiteral("Invalid UTF-8"));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // QString::fromUtf8 would silently drop a second byte-order mark as well.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QString bytesToBase64(QByteArrayView bytes)
{
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    // Rounds up to whole groups: 4 input bytes give (4 + 2) / 3 * 4 = 8 characters. The branches
    // below must fill every one, as the buffer starts uninitialised.
    QString out((n + 2) / 3 * 4, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const quint32 v = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8) | in[i + 2];
        *o++ = char16_t(kBase64Alphabet[(v >> 18) & 0x3f]);
        *o++ = char16_t(kBase64Alphabet[(v >> 12) & 0x3f]);
        *o++ = char16_t(kBase64Alphabet[(v >> 6) & 0x3f]);
        *o++ = char16_t(kBase64Alphabet[v & 0x3f]);
    }
    // One leftover byte fills two characters: 'M' (0x4D) gives sextets 19 and 16, so "TQ==".
    if (n - i == 1) {
        const quint32 v = quint32(in[i]) << 16;
        *o++ = char16_t(kBase64Alphabet[(v >> 18) & 0x3f]);
        *o++ = char16_t(kBase64Alphabet[(v >> 12) & 0x3f]);
        *o++ = u'=';
        *o++ = u'=';
    } else if (n - i == 2) {
        const quint32 v = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8);
        *o++ = char16_t(kBase64Alphabet[(v >> 18) & 0x3f]);
        *o++ = char16_t(kBase64Alphabet[(v >> 12) & 0x3f]);
        *o++ = char16_t(kBase64Alphabet[(v >> 6) & 0x3f]);
        *o++ = u'=';
    }
    return out;
}

QByteArray base64ToBytes(QStringView text)
{
    const qsizetype padding = paddingOf(text);
    QByteArray out(decodedLength(text, padding), Qt::Uninitialized);
    decodeInto(text, padding, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

SecretBytes base64ToSecretBytes(QStringView text)
{
    const qsizetype padding = paddingOf(text);
    SecretBytes out(decodedLength(text, padding));
    decodeInto(text, padding, out.data());
    return out;
}

} // namespace tamrel::crypto
