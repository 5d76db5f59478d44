/*
 * Runs the password generator with fixed draws, where the result can be worked out by hand, and
 * with its default random source, where just length and class membership can be checked. A slot
 * ending in _data fills a table, and Qt Test then runs the slot of the same name without the
 * suffix once per row, so column names and types must agree between the two. The slots keep no
 * state between them.
 */
#include "crypto/PasswordGenerator.h"
#include "tests/crypto/ScriptedRandom.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

using namespace tamrel::crypto;
using tamrel::crypto::testing::countingSource;
using tamrel::crypto::testing::ScriptedRandom;

namespace {

// The alphabets are written out here so that the expected sets do not come from the generator.
// Their order in this file is also the class order in which the generator draws.
const QString kUpper = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString kLower = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString kDigits = QStringLiteral("0123456789");
const QString kSymbols = QStringLiteral("!@#$%^&*()-_=+[]{};:,.?/~");

// The first four flags follow the class order; excludeSimilar filters the classes and is not one
// itself. The default length 8 is the minimum, which keeps scripted draws short: 8 picks and 7
// shuffle steps make 15.
PasswordOptions only(bool upper, bool lower, bool digits, bool symbols, bool excludeSimilar, double length = 8)
{
    PasswordOptions options;
    options.length = length;
    options.upper = upper;
    options.lower = lower;
    options.digits = digits;
    options.symbols = symbols;
    options.excludeSimilar = excludeSimilar;
    return options;
}

QString sortedCharacters(QString text)
{
    // Sorting has to come first, because std::unique drops just neighbouring duplicates: "B229"
    // becomes "229B" and then "29B".
    std::sort(text.begin(), text.end());
    text.erase(std::unique(text.begin(), text.end()), text.end());
    return text;
}

bool containsAny(const QString& text, const QString& characters)
{
    return std::any_of(text.cbegin(), text.cend(), [&](QChar c) { return characters.contains(c); });
}

} // namespace

Q_DECLARE_METATYPE(tamrel::crypto::PasswordOptions)

class TestPasswordGenerator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clampsLength_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("expected");
        // Values outside the range end at the nearer bound, 8 or 64.
        QTest::newRow("7.4 up to the minimum") << 7.4 << 8;
        QTest::newRow("64.5 down to the maximum") << 64.5 << 64;
        QTest::newRow("half rounds up") << 12.5 << 13;
        QTest::newRow("below half rounds down") << 12.49 << 12;
        QTest::newRow("negative") << -3.0 << 8;
        QTest::newRow("huge") << 1e300 << 64;
        // Non-finite values have no usable size, so they give 20 rather than a bound; even plus
        // infinity does not become 64.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 20;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 20;
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << 20;
    }
    void clampsLength()
    {
        QFETCH(double, value);
        QFETCH(int, expected);
        QCOMPARE(clampPasswordLength(value), expected);
        // The same value must also take effect inside generatePassword. This relies on default
        // options selecting at least one class, since an empty selection throws.
        PasswordOptions options;
        options.length = value;
        QCOMPARE(generatePassword(options).size(), expected);
    }

    // Exact draw order: one character per selected class in class order, then the union (classes
    // concatenated in that order), then the shuffle from the last position down.
    void drawsInOrder_data()
    {
        QTest::addColumn<PasswordOptions>("options");
        QTest::addColumn<QList<quint32>>("draws");
        QTest::addColumn<QString>("expected");

        // Without similar characters the union is "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"; the shuffle draws
        // j = i, which leaves every position in place.
        QTest::newRow("one per class, then the union")
            << only(true, false, true, false, true) << QList<quint32>{1, 0, 24, 31, 0, 8, 23, 30, 7, 6, 5, 4, 3, 2, 1}
            << QStringLiteral("B229AJZ8");
        // The picks give "01234567". Going down from position 7, the swaps are 7 with 0, 5 with 1,
        // 3 with 0 and 1 with 0, while positions 6, 4 and 2 draw themselves. The string passes
        // through "71234560", "75234160" and "35274160" to "53274160".
        QTest::newRow("Fisher-Yates swaps")
            << only(false, false, true, false, false) << QList<quint32>{0, 1, 2, 3, 4, 5, 6, 7, 0, 6, 1, 4, 0, 2, 0}
            << QStringLiteral("53274160");
    }
    void drawsInOrder()
    {
        QFETCH(PasswordOptions, options);
        QFETCH(QList<quint32>, draws);
        QFETCH(QString, expected);

        const ScriptedRandom random(draws);
        QCOMPARE(generatePassword(options, random.source()), expected);
        // A generator that drew more or fewer values could still produce the right text, so the
        // number of draws is checked too.
        QCOMPARE(random.drawn(), draws.size());
    }

    // Every character of the class can come out, and nothing else.
    void characterSets_data()
    {
        QTest::addColumn<PasswordOptions>("options");
        QTest::addColumn<QString>("expected");
        QTest::newRow("upper") << only(true, false, false, false, false, 64) << kUpper;
        QTest::newRow("upper without similar")
            << only(true, false, false, false, true, 64) << QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ");
        QTest::newRow("lower without similar")
            << only(false, true, false, false, true, 64) << QStringLiteral("abcdefghijkmnpqrstuvwxyz");
        QTest::newRow("digits") << only(false, false, true, false, false, 64) << kDigits;
        QTest::newRow("digits without similar")
            << only(false, false, true, false, true, 64) << QStringLiteral("23456789");
        QTest::newRow("symbols without similar")
            << only(false, false, false, true, true, 64) << sortedCharacters(kSymbols);
    }
    void characterSets()
    {
        QFETCH(PasswordOptions, options);
        QFETCH(QString, expected);
        // Both sides are reduced to sorted sets, so order and repeats in the 64 characters do not
        // matter, but a missing or foreign character does.
        QCOMPARE(sortedCharacters(generatePassword(options, countingSource())), sortedCharacters(expected));
    }

    void everySelectedClassIsPresent()
    {
        const PasswordOptions all = only(true, true, true, true, false);
        // Always drawing index 0 takes every extra character from the first class; the others still appear.
        const QString skewed = generatePassword(all, [] { return 0u; });
        QCOMPARE(skewed.size(), 8);
        for (const QString& set : {kUpper, kLower, kDigits, kSymbols})
            QVERIFY2(containsAny(skewed, set), qPrintable(skewed));

        // Presence is guaranteed by the one draw per class and is not a matter of chance, so these
        // random rounds cannot fail by bad luck.
        for (int i = 0; i < 200; ++i) {
            const QString password = generatePassword(all);
            QCOMPARE(password.size(), 8);
            for (const QString& set : {kUpper, kLower, kDigits, kSymbols})
                QVERIFY2(containsAny(password, set), qPrintable(password));
        }
    }

    void noClassSelected()
    {
        const PasswordOptions none = only(false, false, false, false, true);
        try {
            // The flag excludeSimilar is set but selects nothing, so the call must throw instead
            // of returning an empty password.
            generatePassword(none, [] { return 0u; });
            QFAIL("no error");
        } catch (const std::invalid_argument& error) {
            QCOMPARE(QByteArray(error.what()), QByteArray("At least one character set must be selected"));
        }
        // With no class selected, lower case alone is switched on and the other settings are kept.
        // Options that already have a class come back unchanged.
        const PasswordOptions mended = withSomeCharacterClass(none);
        QVERIFY(mended.lower && !mended.upper && !mended.digits && !mended.symbols);
        QVERIFY(mended.excludeSimilar);
        QCOMPARE(withSomeCharacterClass(only(false, false, true, false, true)), only(false, false, true, false, true));
    }
};

QTEST_GUILESS_MAIN(TestPasswordGenerator)
#include "TestPasswordGenerator.moc"
