#pragma once

#include "crypto/RandomIndex.h"

#include <QString>
#include <QStringList>

namespace tamrel::crypto {

// What a generated passphrase is made of. `words` is kept as a number for the same reason as
// PasswordOptions::length: the generator clamps it.
struct PassphraseOptions
{
    double words = 5;
    // "-", ".", "_" or a single space.
    QString separator = QStringLiteral("-");
    bool capitalize = false;
    bool includeDigit = false;

    friend bool operator==(const PassphraseOptions&, const PassphraseOptions&) = default;
};

inline constexpr int kMinPassphraseWords = 4;
inline constexpr int kMaxPassphraseWords = 8;
// clampOptionNumber(value, kMinPassphraseWords, kMaxPassphraseWords, 5). Pure.
int clampPassphraseWords(double value);
// True for the four separators a passphrase may use. Pure.
bool isAllowedSeparator(const QString& separator);

// clampPassphraseWords(options.words) words drawn independently from `wordlist` (repeats allowed),
// optionally capitalised, with optionally one digit appended to one of them, joined by the separator.
// Throws std::invalid_argument "Wordlist is empty" when the list has fewer than 2 words and "Unknown
// separator" for any other separator. Reentrant.
QString generatePassphrase(const PassphraseOptions& options, const QStringList& wordlist,
                           const RandomSource& random = secureRandomSource());

// EFF's large wordlist (7,776 words, published order), compiled in and split on first use, then kept
// for the rest of the run. Thread-safe; the returned list lives until the process exits.
const QStringList& effLargeWordlist();

} // namespace tamrel::crypto
