#pragma once

#include "crypto/RandomIndex.h"

#include <QString>

namespace tamrel::crypto {

// What a generated password is made of. `length` is kept as a number so that a stored or typed value
// outside 8..64 (or not whole) can reach the generator, which clamps it.
struct PasswordOptions
{
    double length = 20;
    bool upper = true;
    bool lower = true;
    bool digits = true;
    bool symbols = true;
    bool excludeSimilar = true;

    friend bool operator==(const PasswordOptions&, const PasswordOptions&) = default;
};

// A finite `value` rounded to the nearest integer (halves upward) and clamped to min..max; a NaN or
// infinite one gives `fallback`. Pure.
int clampOptionNumber(double value, int min, int max, int fallback);
inline constexpr int kMinPasswordLength = 8;
inline constexpr int kMaxPasswordLength = 64;
// clampOptionNumber(value, kMinPasswordLength, kMaxPasswordLength, 20). Pure.
int clampPasswordLength(double value);

// `options` unchanged when a class is selected, otherwise with `lower` turned on: what callers pass to
// generatePassword so that its no-class error never reaches the user. Pure.
PasswordOptions withSomeCharacterClass(PasswordOptions options);

// A password of clampPasswordLength(options.length) characters holding at least one character of every
// selected class, drawn and shuffled with randomIndex over `random`. Throws std::invalid_argument
// "At least one character set must be selected" when no class is selected. Reentrant.
QString generatePassword(const PasswordOptions& options, const RandomSource& random = secureRandomSource());

} // namespace tamrel::crypto
