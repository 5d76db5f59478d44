/*
 * Checks passphrase generation in two ways: scripted draws over a four-word list give exact
 * results, and real randomness over the full list is checked for properties that hold whatever is
 * drawn. The order of draws is part of what is tested, first one per word, then the digit's
 * position, then the digit. Bad word lists and separators must end in an exception, while an odd
 * word count is corrected.
 */
#include "crypto/PassphraseGenerator.h"
#include "tests/crypto/ScriptedRandom.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <limits>
#include <stdexcept>

using namespace tamrel::crypto;
using tamrel::crypto::testing::ScriptedRandom;

namespace {

// The word count is a double so that fractions can be passed in and left to the generator to
// clamp.
PassphraseOptions phrase(double words, const QString& separator, bool capitalize, bool includeDigit)
{
    PassphraseOptions options;
    options.words = words;
    options.separator = separator;
    options.capitalize = capitalize;
    options.includeDigit = includeDigit;
    return options;
}

// Four words make scripted draws easy to follow: draws 0 to 3 pick alpha, beta, gamma and delta.
const QStringList kFour = {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma"),
                           QStringLiteral("delta")};

} // namespace

// Lets whole option sets be used as a test data column.
Q_DECLARE_METATYPE(tamrel::crypto::PassphraseOptions)

class TestPassphraseGenerator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clampsWords_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("3 up to 4") << 3.0 << 4;
        // Rounding alone would give 9, so the upper limit of 8 still has to be applied.
        QTest::newRow("8.6 down to 8") << 8.6 << 8;
        // Rounding to the nearest even number would give 4 here, which the lower limit would hide.
        // The expected 5 rules that out.
        QTest::newRow("half rounds up") << 4.5 << 5;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 5;
        // Infinity gives the default of 5, as NaN does, and is not clamped to the maximum of 8.
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 5;
    }
    void clampsWords()
    {
        QFETCH(double, value);
        QFETCH(int, expected);
        QCOMPARE(clampPassphraseWords(value), expected);
    }

    void drawsWords_data()
    {
        QTest::addColumn<PassphraseOptions>("options");
        QTest::addColumn<QList<quint32>>("draws");
        QTest::addColumn<QString>("expected");

        // Index 0 is drawn twice and alpha appears twice: words are drawn with replacement, so a
        // repeat is kept and not drawn again.
        QTest::newRow("repeats allowed") << phrase(4, QStringLiteral("."), false, false) << QList<quint32>{2, 0, 3, 0}
                                         << QStringLiteral("gamma.alpha.delta.alpha");
        QTest::newRow("capitalised, space") << phrase(4, QStringLiteral(" "), true, false) << QList<quint32>{2, 0, 3, 1}
                                            << QStringLiteral("Gamma Alpha Delta Beta");
        // After the words: the position (of 4), then the digit (of 10).
        QTest::newRow("digit on word 2") << phrase(4, QStringLiteral("_"), false, true)
                                         << QList<quint32>{2, 0, 3, 1, 1, 7}
                                         << QStringLiteral("gamma_alpha7_delta_beta");
        // 2.2 is raised to the minimum of 4, so four draws are consumed.
        QTest::newRow("word count clamped up")
            << phrase(2.2, QStringLiteral("-"), false, false) << QList<quint32>{0, 1, 2, 3}
            << QStringLiteral("alpha-beta-gamma-delta");
    }
    void drawsWords()
    {
        QFETCH(PassphraseOptions, options);
        QFETCH(QList<quint32>, draws);
        QFETCH(QString, expected);

        const ScriptedRandom random(draws);
        QCOMPARE(generatePassphrase(options, kFour, random.source()), expected);
        // Compares the number of draws used with the number scripted, so a leftover draw fails the
        // row even when the text is right. Without a digit, for example, nothing may be drawn for
        // its position.
        QCOMPARE(random.drawn(), draws.size());
    }

    void rejectsBadInput_data()
    {
        QTest::addColumn<QStringList>("wordlist");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("no words") << QStringList() << QStringLiteral("-") << QByteArray("Wordlist is empty");
        // A single word offers no choice, so it is refused with the same message as an empty list.
        QTest::newRow("one word") << QStringList{QStringLiteral("solo")} << QStringLiteral("-")
                                  << QByteArray("Wordlist is empty");
        // Both arguments are bad in this row, and the word list is the one reported.
        QTest::newRow("list checked first") << QStringList() << QStringLiteral(",") << QByteArray("Wordlist is empty");
        QTest::newRow("comma") << kFour << QStringLiteral(",") << QByteArray("Unknown separator");
        QTest::newRow("empty separator") << kFour << QString() << QByteArray("Unknown separator");
        QTest::newRow("two hyphens") << kFour << QStringLiteral("--") << QByteArray("Unknown separator");
        // U+00A0 looks like the allowed space but is a different character.
        QTest::newRow("no-break space") << kFour << QStringLiteral("\u00A0") << QByteArray("Unknown separator");
    }
    void rejectsBadInput()
    {
        QFETCH(QStringList, wordlist);
        QFETCH(QString, separator);
        QFETCH(QByteArray, message);
        try {
            // The constant source is just a placeholder, since the call is expected to throw.
            generatePassphrase(phrase(5, separator, false, false), wordlist, [] { return 0u; });
            // Reached when the call returns normally. Without it, a missing exception would let
            // the row pass.
            QFAIL("no error");
        } catch (const std::invalid_argument& error) {
            QCOMPARE(QByteArray(error.what()), message);
        }
    }

    void effWordlist()
    {
        const QStringList& words = effLargeWordlist();
        QCOMPARE(words.size(), 7776);
        // A set drops duplicates, so an equal size proves the words distinct. A repeated word
        // would be drawn more often than the others.
        QCOMPARE(QSet<QString>(words.cbegin(), words.cend()).size(), 7776);
        QCOMPARE(words.first(), QStringLiteral("abacus"));
        QCOMPARE(words.last(), QStringLiteral("zoom"));
        QStringList hyphenated;
        for (const QString& word : words) {
            QVERIFY2(word.size() >= 3 && word.size() <= 9, qPrintable(word));
            QVERIFY2(
                std::all_of(word.cbegin(), word.cend(), [](QChar c) { return (c >= u'a' && c <= u'z') || c == u'-'; }),
                qPrintable(word));
            if (word.contains(u'-'))
                hyphenated.append(word);
        }
        // Hyphens are allowed in exactly these four words, compared in list order. They matter
        // because "-" is also a separator, so splitting a phrase on it may give more parts than
        // there are words.
        QCOMPARE(hyphenated, (QStringList{QStringLiteral("drop-down"), QStringLiteral("felt-tip"),
                                          QStringLiteral("t-shirt"), QStringLiteral("yo-yo")}));
        // Equal addresses show that repeated calls return one shared list, not a fresh copy each
        // time.
        QCOMPARE(&effLargeWordlist(), &words);
    }

    // With the default "-" separator and hyphenated words in the list, the digit must still sit at the end
    // of a word: followed by the separator or the end of the text, preceded by a letter.
    void includeDigitAddsExactlyOneAtAWordEnd()
    {
        const PassphraseOptions options = phrase(5, QStringLiteral("-"), false, true);
        // The words and the digit's place are random here, so the check is repeated to reach many
        // combinations.
        for (int i = 0; i < 200; ++i) {
            const QString text = generatePassphrase(options, effLargeWordlist());
            const auto digits = std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
            QCOMPARE(digits, 1);
            // The count above has already shown that there is one digit, so the search cannot run
            // off the end and `at` is a valid index.
            const qsizetype at =
                std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); }) - text.cbegin();
            // The end-of-text test comes first because at(at + 1) would be out of range when the
            // digit is the last character.
            QVERIFY2(at == text.size() - 1 || text.at(at + 1) == u'-', qPrintable(text));
            QVERIFY2(at > 0 && text.at(at - 1).isLower(), qPrintable(text));
        }
        // "_" occurs in no word of the list, so splitting on it gives back the words as drawn,
        // with "yo-yo" still in one piece.
        const QStringList parts =
            generatePassphrase(phrase(5, QStringLiteral("_"), true, true), effLargeWordlist()).split(u'_');
        QCOMPARE(parts.size(), 5);
        QCOMPARE(std::count_if(parts.cbegin(), parts.cend(), [](const QString& w) { return w.back().isDigit(); }), 1);
        // The digit goes after a word, so the first character is still the capitalised letter,
        // even in the word that carries the digit.
        for (const QString& word : parts)
            QVERIFY2(word.front().isUpper(), qPrintable(word));
    }
};

QTEST_GUILESS_MAIN(TestPassphraseGenerator)
#include "TestPassphraseGenerator.moc"
