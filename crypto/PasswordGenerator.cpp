/*
 * Builds random passwords from up to four character classes. generatePassword filters the selected
 * classes, draws one character from each so that none is missing, fills up to the clamped length
 * from all of them together, then shuffles. Randomness comes only from the RandomSource passed in,
 * through randomIndex, so a scripted source gives a repeatable password as long as the order of
 * the draws stays the same.
 */
#include "crypto/PasswordGenerator.h"

#include <QChar>
#include <QList>
#include <QStringView>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace tamrel::crypto {
namespace {

constexpr QStringView kUpper = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr QStringView kLower = u"abcdefghijklmnopqrstuvwxyz";
constexpr QStringView kDigits = u"0123456789";
constexpr QStringView kSymbols = u"!@#$%^&*()-_=+[]{};:,.?/~";
// Characters easily mistaken for one another when read aloud or copied by hand.
constexpr QStringView kSimilar = u"Il1O0o|`'\"";

QString usableCharacters(QStringView characters, bool excludeSimilar)
{
    QString result;
    for (const QChar c : characters) {
        if (!excludeSimilar || !kSimilar.contains(c))
            result.append(c);
    }
    return result;
}

// `characters` must not be empty, because randomIndex throws for a bound of 0. The filter keeps
// that true: without similar characters 24 upper, 24 lower, 8 digits and all the symbols remain.
QChar drawFrom(const QString& characters, const RandomSource& random)
{
    return characters.at(randomIndex(characters.size(), random));
}

} // namespace

int clampOptionNumber(double value, int min, int max, int fallback)
{
    if (!std::isfinite(value))
        return fallback;
    // Clamp before converting so huge values cannot overflow the int.
    const double rounded = std::floor(value + 0.5);
    // With limits 8 and 64, 11.5 gives floor(12.0) = 12, 7.4 gives 7 and is raised to 8, and 1e300
    // gives 64.
    return int(std::clamp(rounded, double(min), double(max)));
}

int clampPasswordLength(double value)
{
    return clampOptionNumber(value, kMinPasswordLength, kMaxPasswordLength, 20);
}

PasswordOptions withSomeCharacterClass(PasswordOptions options)
{
    if (!options.upper && !options.lower && !options.digits && !options.symbols)
        options.lower = true;
    return options;
}

QString generatePassword(const PasswordOptions& options, const RandomSource& random)
{
    QList<QString> classes;
    const std::pair<bool, QStringView> candidates[] = {
        {options.upper, kUpper}, {options.lower, kLower}, {options.digits, kDigits}, {options.symbols, kSymbols}};
    for (const auto& [selected, characters] : candidates) {
        if (selected)
            classes.append(usableCharacters(characters, options.excludeSimilar));
    }
    if (classes.isEmpty())
        throw std::invalid_argument("At least one character set must be selected");

    const int length = clampPasswordLength(options.length);
    QString all;
    QString password;
    password.reserve(length);
    for (const QString& characters : classes) {
        all += characters;
        password.append(drawFrom(characters, random));
    }
    // The classes share no character, so each one in `all` is equally likely. At most four are
    // placed by now and the length is at least 8, so this loop runs at least four times.
    while (password.size() < length)
        password.append(drawFrom(all, random));

    // The first characters came one per class in a fixed order; the shuffle hides which ones they were.
    for (qsizetype i = password.size() - 1; i > 0; --i) {
        // The bound i + 1 lets a character stay where it is; with i alone some orders could not
        // occur.
        const qsizetype j = randomIndex(i + 1, random);
        std::swap(password[i], password[j]);
    }
    return password;
}

} // namespace tamrel::crypto
