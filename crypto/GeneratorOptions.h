#pragma once

#include "crypto/PassphraseGenerator.h"
#include "crypto/PasswordGenerator.h"
#include "crypto/RandomIndex.h"

#include <QString>

namespace tamrel::crypto {

enum class GeneratorMode { Password, Passphrase };

// The generator panel's saved choice, kept in the preference store under "tamrel.generator" as the
// JSON text generatorOptionsToJson writes.
struct GeneratorOptions
{
    GeneratorMode mode = GeneratorMode::Password;
    PasswordOptions password;
    PassphraseOptions passphrase;

    friend bool operator==(const GeneratorOptions&, const GeneratorOptions&) = default;
};

// The saved options read from `storedJsonText` (an empty text means none were saved), normalised: fields
// missing or of the wrong type keep their defaults, `length` and `words` are converted to numbers as
// JavaScript's Number() would and clamped, a separator other than the four allowed becomes "-", and the mode
// is passphrase only for exactly "passphrase". Never fails: unreadable text gives the defaults. Reentrant.
GeneratorOptions loadGeneratorOptions(const QString& storedJsonText);

// The compact JSON record to store under "tamrel.generator": mode, password {length, upper, lower, digits,
// symbols, excludeSimilar}, passphrase {words, separator, capitalize, includeDigit}, in that order, with
// `length` and `words` clamped. Pure.
QString generatorOptionsToJson(const GeneratorOptions& options);

// A password from the saved password options whatever the saved mode (the item editor's "generate");
// with no class selected, `lower` is turned on. Never throws. Reentrant.
QString quickPassword(const QString& storedJsonText, const RandomSource& random = secureRandomSource());

} // namespace tamrel::crypto
