#include "crypto/PassphraseGenerator.h"

#include "crypto/PasswordGenerator.h"

#include <stdexcept>

namespace tamrel::crypto {
namespace detail {
// Generated at configure time from crypto/assets/eff_large_wordlist.txt: one word per line.
extern const char effLargeWordlistText[];
} // namespace detail

int clampPassphraseWords(double value)
{
    return clampOptionNumber(value, kMinPassphraseWords, kMaxPassphraseWords, 5);
}

bool isAllowedSeparator(const QString& separator)
{
    return separator == u"-" || separator == u"." || separator == u"_" || separator == u" ";
}

QString generatePassphrase(const PassphraseOptions& options, const QStringList& wordlist, const RandomSource& random)
{
    if (wordlist.size() < 2)
        throw std::invalid_argument("Wordlist is empty");
    if (!isAllowedSeparator(options.separator))
        throw std::invalid_argument("Unknown separator");

    const int count = clampPassphraseWords(options.words);
    QStringList words;
    words.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString word = wordlist.at(randomIndex(wordlist.size(), random));
        // Full case mapping of the first code unit, so a first letter with a longer capital form keeps it.
        if (options.capitalize && !word.isEmpty())
            word = word.first(1).toUpper() + word.sliced(1);
        words.append(word);
    }
    if (options.includeDigit) {
        const quint32 position = randomIndex(count, random);
        const quint32 digit = randomIndex(10, random);
        words[position].append(QString::number(digit));
    }
    return words.join(options.separator);
}

const QStringList& effLargeWordlist()
{
    static const QStringList words = QString::fromLatin1(detail::effLargeWordlistText).split(u'\n', Qt::SkipEmptyParts);
    return words;
}

} // namespace tamrel::crypto
