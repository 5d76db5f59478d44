/*
 * Rates a candidate secret as an effective length times the bits per character of the kinds it
 * uses, then cuts the result into levels. Empty text and listed common passwords leave early with
 * fixed ratings. Other text is split into code points, which feed the pool size, the length and
 * the share of distinct characters, while neighbour pairs are counted on the UTF-16 text.
 */
#include "crypto/StrengthEstimate.h"

#include <QChar>
#include <QList>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace tamrel::crypto {
namespace {

// Entries must be lower case, because the lookup lower-cases the text first: "Password" matches,
// but "password2" does not, as whole strings are compared.
constexpr QStringView kCommonPasswords[] = {
    u"123456",  u"12345678", u"123456789", u"1234567890", u"password", u"password1", u"qwerty",  u"qwerty123",
    u"111111",  u"000000",   u"abc123",    u"iloveyou",   u"admin",    u"welcome",   u"letmein", u"baghdad",
    u"iraq123", u"11223344", u"123123",    u"987654321",  u"passw0rd", u"tamrel",
};

constexpr QStringView kLevels[] = {u"empty", u"weak", u"medium", u"strong", u"veryStrong"};

// `score` indexes kLevels unchecked, so it must stay within 0 to 4.
StrengthResult result(int score, int entropy)
{
    return {score, kLevels[score].toString(), entropy};
}

// Code points, with a lone surrogate counted as one of its own (as JavaScript's string iterator does).
QList<char32_t> codePoints(QStringView text)
{
    QList<char32_t> points;
    points.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            points.append(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            points.append(c.unicode());
        }
    }
    return points;
}

int poolSize(const QList<char32_t>& points)
{
    bool lower = false, upper = false, digit = false, arabic = false, other = false, space = false;
    for (const char32_t p : points) {
        if (p >= U'a' && p <= U'z')
            lower = true;
        else if (p >= U'A' && p <= U'Z')
            upper = true;
        else if (p >= U'0' && p <= U'9')
            digit = true;
        else if (p >= 0x0600 && p <= 0x06FF)
            arabic = true;
        else if (QChar::isSpace(p))
            space = true;
        else
            other = true;
    }
    return (lower ? 26 : 0) + (upper ? 26 : 0) + (digit ? 10 : 0) + (arabic ? 36 : 0) + (other ? 33 : 0) +
           (space ? 1 : 0);
}

} // namespace

StrengthResult estimateStrength(QStringView text)
{
    if (text.isEmpty())
        return result(0, 0);
    const QString lowered = text.toString().toLower();
    if (std::find(std::begin(kCommonPasswords), std::end(kCommonPasswords), lowered) != std::end(kCommonPasswords))
        return result(1, 1);

    const QList<char32_t> points = codePoints(text);
    // Pairs compare UTF-16 code units while lengths count code points; both belong to how the rating is
    // defined, so a surrogate pair counts as one character but may still form a pair with its neighbour.
    qsizetype sequentialPairs = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (std::abs(int(text[i].unicode()) - int(text[i + 1].unicode())) <= 1)
            ++sequentialPairs;
    }
    // The floor of 1 matters for surrogates: U+10FC00 is DBFF DC00, one code point whose units
    // differ by 1, which would give 1 - 0.5 = 0.5. The pool floor of 2 gives text of spaces alone
    // 1 bit per character instead of log2(1) = 0.
    const double effectiveLength = std::max(1.0, double(points.size()) - 0.5 * double(sequentialPairs));
    double entropy = effectiveLength * std::log2(double(std::max(poolSize(points), 2)));

    const QSet<char32_t> distinct(points.cbegin(), points.cend());
    const double uniqueness = double(distinct.size()) / double(points.size());
    // "aaaaaaaa" has 7 pairs, so 8 - 3.5 = 4.5 characters at log2(26) give about 21.2 bits;
    // uniqueness 1/8 scales that by 0.375 to about 7.9, reported as 8.
    if (uniqueness < 0.5)
        entropy *= uniqueness + 0.25;

    // The unrounded value picks the level, so 44.7 bits is weak although it is reported as 45.
    const int score = entropy <= 0 ? 0 : entropy < 45 ? 1 : entropy < 65 ? 2 : entropy < 90 ? 3 : 4;
    return result(score, int(std::floor(entropy + 0.5)));
}

} // namespace tamrel::crypto
