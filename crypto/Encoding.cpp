#include "crypto/Encoding.h"

#include "crypto/CryptoError.h"

#include <QStringDecoder>

#include <array>

namespace tamrel::crypto {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<qint8, 128> makeDecodeTable()
{
    std::array<qint8, 128> table{};
    for (auto& entry : table)
        entry = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<qint8>(i);
    return table;
}

constexpr std::array<qint8, 128> kDecodeTable = makeDecodeTable();

int sextet(char16_t c)
{
    return c < 128 ? kDecodeTable[c] : -1;
}

CryptoError invalidBase64()
{
    return CryptoError::invalidInput(QStringLiteral("Invalid base64"));
}

// Validates `text` and returns the decoded length; throws on anything that is not strict Base64.
qsizetype decodedLength(QStringView text)
{
    const qsizetype length = text.size();
    if (length % 4 != 0)
        throw invalidBase64();
    if (length == 0)
        return 0;
    qsizetype padding = 0;
    if (text[length - 1] == u'=') {
        padding = text[length - 2] == u'=' ? 2 : 1;
    }
    const qsizetype dataChars = length - padding;
    for (qsizetype i = 0; i < dataChars; ++i) {
        if (sextet(text[i].unicode()) < 0)
            throw invalidBase64();
    }
    return length / 4 * 3 - padding;
}

void decodeInto(QStringView text, unsigned char* out)
{
    const char16_t* in = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype length = text.size();
    qsizetype o = 0;
    for (qsizetype i = 0; i < length; i += 4) {
        const int a = sextet(in[i]);
        const int b = sextet(in[i + 1]);
        out[o++] = static_cast<unsigned char>((a << 2) | (b >> 4));
        if (in[i + 2] == u'=')
            break;
        const int c = sextet(in[i + 2]);
        out[o++] = static_cast<unsigned char>(((b & 0x0f) << 4) | (c >> 2));
        if (in[i + 3] == u'=')
            break;
        const int d = sextet(in[i + 3]);
        out[o++] = static_cast<unsigned char>(((c & 0x03) << 6) | d);
    }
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
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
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
            return false;
        }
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
    QString out((n + 2) / 3 * 4, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const quint32 v = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8) | in[i + 2];
        *o++ = char16_t(kAlphabet[(v >> 18) & 0x3f]);
        *o++ = char16_t(kAlphabet[(v >> 12) & 0x3f]);
        *o++ = char16_t(kAlphabet[(v >> 6) & 0x3f]);
        *o++ = char16_t(kAlphabet[v & 0x3f]);
    }
    if (n - i == 1) {
        const quint32 v = quint32(in[i]) << 16;
        *o++ = char16_t(kAlphabet[(v >> 18) & 0x3f]);
        *o++ = char16_t(kAlphabet[(v >> 12) & 0x3f]);
        *o++ = u'=';
        *o++ = u'=';
    } else if (n - i == 2) {
        const quint32 v = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8);
        *o++ = char16_t(kAlphabet[(v >> 18) & 0x3f]);
        *o++ = char16_t(kAlphabet[(v >> 12) & 0x3f]);
        *o++ = char16_t(kAlphabet[(v >> 6) & 0x3f]);
        *o++ = u'=';
    }
    return out;
}

QByteArray base64ToBytes(QStringView text)
{
    QByteArray out(decodedLength(text), Qt::Uninitialized);
    decodeInto(text, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

SecretBytes base64ToSecretBytes(QStringView text)
{
    SecretBytes out(decodedLength(text));
    decodeInto(text, out.data());
    return out;
}

} // namespace tamrel::crypto
