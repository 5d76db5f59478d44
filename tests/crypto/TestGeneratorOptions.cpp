/*
 * Checks that saved generator settings load into usable options however damaged the text is, and
 * that options are written back as a valid record. Most slots build JSON with record(), pass it to
 * loadGeneratorOptions() and compare the result with the defaults or with expected fields. The
 * rule throughout is that a bad field costs just that field, while text that is not a JSON object
 * costs the whole record. The last slot follows the same stored text into quickPassword().
 */
#include "crypto/GeneratorOptions.h"

#include <QChar>
#include <QObject>
#include <QString>
#include <QTest>

#include <algorithm>

using namespace tamrel::crypto;

namespace {

// The first two arguments are the insides of JSON objects, without braces, and `mode` is JSON
// text, so a string value needs its own quotes. An empty `mode` leaves the key out. For example,
// `"length":6` and `"words":6` give `{"password":{"length":6},"passphrase":{"words":6}}`.
QString record(const QString& passwordFields, const QString& passphraseFields, const QString& mode = QString())
{
    QString text = QStringLiteral("{\"password\":{%1},\"passphrase\":{%2}").arg(passwordFields, passphraseFields);
    if (!mode.isEmpty())
        text += QStringLiteral(",\"mode\":") + mode;
    return text + u'}';
}

} // namespace

// Makes the enum known to Qt's meta-type system so that it can serve as a test data column. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(tamrel::crypto::GeneratorMode)

class TestGeneratorOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unreadableTextGivesDefaults_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("missing") << QString();
        QTest::newRow("not JSON") << QStringLiteral("{mode: passphrase");
        // The array and `null` are well-formed JSON, but the top level must be an object, so the
        // mode inside the array is not picked up.
        QTest::newRow("array") << QStringLiteral("[{\"mode\":\"passphrase\"}]");
        QTest::newRow("null") << QStringLiteral("null");
        QTest::newRow("empty object") << QStringLiteral("{}");
        // Here the top level is fine and both sections have the wrong type, so both fall back to
        // their defaults.
        QTest::newRow("sections not objects") << QStringLiteral("{\"password\":\"x\",\"passphrase\":[1,2]}");
    }
    void unreadableTextGivesDefaults()
    {
        QFETCH(QString, stored);
        QCOMPARE(loadGeneratorOptions(stored), GeneratorOptions());
    }

    // `length` and `words` are read as numbers, or as decimal text, before clamping.
    void convertsAndClampsNumbers_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("words");
        // One value is used for both fields, which have different ranges: length is held to 8 to
        // 64 and words to 4 to 8. So 6 is raised to 8 as a length and kept as a word count.
        QTest::newRow("in range") << QStringLiteral("6") << 8 << 6;
        QTest::newRow("fractions") << QStringLiteral("7.4") << 8 << 7;
        // 64.5 is over both limits and gives 64 and 8.
        QTest::newRow("above maximum") << QStringLiteral("64.5") << 64 << 8;
        QTest::newRow("text number") << QStringLiteral("\"12\"") << 12 << 8;
        QTest::newRow("padded text") << QStringLiteral("\" \\t12\\n\"") << 12 << 8;
        QTest::newRow("text exponent") << QStringLiteral("\"3e1\"") << 30 << 8;
        // Values that cannot be read as a finite number give the defaults, 20 and 5, and are not
        // clamped. Hexadecimal text counts as unreadable: read as 16 it would have given 16 and 8.
        QTest::newRow("text hexadecimal") << QStringLiteral("\"0x10\"") << 20 << 5;
        QTest::newRow("text not a number") << QStringLiteral("\"abc\"") << 20 << 5;
        QTest::newRow("text with unit") << QStringLiteral("\"12px\"") << 20 << 5;
        QTest::newRow("text Infinity") << QStringLiteral("\"Infinity\"") << 20 << 5;
        // 1e400 is beyond the range of a double, and it gives the defaults, not the maximum.
        QTest::newRow("text overflowing") << QStringLiteral("\"1e400\"") << 20 << 5;
        // Empty text and null count as 0 and `true` as 1, so these are clamped up to the minimums
        // 8 and 4. That sets them apart from unreadable text, which gives 20 and 5.
        QTest::newRow("empty text is 0") << QStringLiteral("\"\"") << 8 << 4;
        QTest::newRow("null is 0") << QStringLiteral("null") << 8 << 4;
        QTest::newRow("true is 1") << QStringLiteral("true") << 8 << 4;
        // Arrays are not unpacked, even when their one element would be a readable number.
        QTest::newRow("one-element array") << QStringLiteral("[\"30\"]") << 20 << 5;
        QTest::newRow("two-element array") << QStringLiteral("[30,6]") << 20 << 5;
        QTest::newRow("object") << QStringLiteral("{\"n\":6}") << 20 << 5;
    }
    void convertsAndClampsNumbers()
    {
        QFETCH(QString, value);
        QFETCH(int, length);
        QFETCH(int, words);
        const GeneratorOptions options =
            loadGeneratorOptions(record(QStringLiteral("\"length\":") + value, QStringLiteral("\"words\":") + value));
        // The options hold these numbers as doubles, and QCOMPARE needs both sides to have the
        // same type.
        QCOMPARE(options.password.length, double(length));
        QCOMPARE(options.passphrase.words, double(words));
    }

    void overlaysFieldByField()
    {
        // Switches accept JSON booleans alone. "no", 0 and "yes" are ignored, so `symbols` and
        // `excludeSimilar` stay true and `includeDigit` stays false, and the unknown key `extra`
        // has no effect. The expected value therefore starts from the defaults and changes four
        // fields.
        const GeneratorOptions options = loadGeneratorOptions(
            record(QStringLiteral("\"upper\":false,\"symbols\":\"no\",\"excludeSimilar\":0,\"extra\":1"),
                   QStringLiteral("\"capitalize\":true,\"includeDigit\":\"yes\",\"separator\":\".\""),
                   QStringLiteral("\"passphrase\"")));
        GeneratorOptions expected;
        expected.mode = GeneratorMode::Passphrase;
        expected.password.upper = false;
        expected.passphrase.capitalize = true;
        expected.passphrase.separator = QStringLiteral(".");
        QCOMPARE(options, expected);
    }

    void separatorMustBeAllowed_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("space") << QStringLiteral("\" \"") << QStringLiteral(" ");
        QTest::newRow("underscore") << QStringLiteral("\"_\"") << QStringLiteral("_");
        // A separator outside the allowed set becomes "-". The number 1 does too, since numbers
        // are not turned into text here.
        QTest::newRow("comma") << QStringLiteral("\",\"") << QStringLiteral("-");
        QTest::newRow("empty") << QStringLiteral("\"\"") << QStringLiteral("-");
        QTest::newRow("number") << QStringLiteral("1") << QStringLiteral("-");
    }
    void separatorMustBeAllowed()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        const GeneratorOptions options =
            loadGeneratorOptions(record(QString(), QStringLiteral("\"separator\":") + stored));
        QCOMPARE(options.passphrase.separator, expected);
        // A damaged record must still leave passphrases working.
        QVERIFY(!generatePassphrase(options.passphrase, effLargeWordlist()).isEmpty());
    }

    void modeIsPassphraseOnlyWhenExact_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<GeneratorMode>("expected");
        QTest::newRow("passphrase") << QStringLiteral("\"passphrase\"") << GeneratorMode::Passphrase;
        // A different letter case, a trailing space or an enclosing array is enough to fall back
        // to password mode.
        QTest::newRow("capital P") << QStringLiteral("\"Passphrase\"") << GeneratorMode::Password;
        QTest::newRow("padded") << QStringLiteral("\"passphrase \"") << GeneratorMode::Password;
        QTest::newRow("in an array") << QStringLiteral("[\"passphrase\"]") << GeneratorMode::Password;
        QTest::newRow("password") << QStringLiteral("\"password\"") << GeneratorMode::Password;
    }
    void modeIsPassphraseOnlyWhenExact()
    {
        QFETCH(QString, stored);
        QFETCH(GeneratorMode, expected);
        QCOMPARE(loadGeneratorOptions(record(QString(), QString(), stored)).mode, expected);
    }

    void writesTheRecordInOrder()
    {
        // The whole text is compared, so key order is part of the format. QJsonObject sorts its
        // keys and would put "passphrase" before "password", so a plain dump of one would not
        // match.
        QCOMPARE(generatorOptionsToJson(GeneratorOptions()),
                 QStringLiteral("{\"mode\":\"password\",\"password\":{\"length\":20,\"upper\":true,\"lower\":true,"
                                "\"digits\":true,\"symbols\":true,\"excludeSimilar\":true},\"passphrase\":{\"words\":5,"
                                "\"separator\":\"-\",\"capitalize\":false,\"includeDigit\":false}}"));

        GeneratorOptions changed;
        changed.mode = GeneratorMode::Passphrase;
        // Aggregate initialisation follows declaration order, so reordering the fields of these
        // structs would silently give the values other meanings. 64 and 8 are the upper limits,
        // which have to come back unchanged.
        changed.password = {64, false, true, false, true, false};
        changed.passphrase = {8, QStringLiteral(" "), true, true};
        QCOMPARE(loadGeneratorOptions(generatorOptionsToJson(changed)), changed);

        // Whatever is held is written as a valid record: numbers clamped, text escaped.
        changed.password.length = 7.4;
        // A quote and a backslash would break the JSON if written unescaped. The whole record
        // would then be unreadable and the mode would load as Password, so the Passphrase check
        // below shows that the text parsed. The separator itself is not an allowed one and loads
        // as "-".
        changed.passphrase.separator = QStringLiteral("\"\\");
        const GeneratorOptions reread = loadGeneratorOptions(generatorOptionsToJson(changed));
        // 7.4 is below the minimum length, so 8 is what comes back.
        QCOMPARE(reread.password.length, 8.0);
        QCOMPARE(reread.mode, GeneratorMode::Passphrase);
        QCOMPARE(reread.passphrase.separator, QStringLiteral("-"));
    }

    void quickPasswordUsesSavedPasswordOptions()
    {
        // Passphrase mode is ignored, and a set with no class gets lower case.
        const QString stored =
            record(QStringLiteral("\"length\":12,\"upper\":false,\"lower\":false,\"digits\":false,\"symbols\":false"),
                   QString(), QStringLiteral("\"passphrase\""));
        const QString password = quickPassword(stored);
        QCOMPARE(password.size(), 12);
        // `excludeSimilar` is not in the record and so stays at its default, true, which is why l
        // and o may not appear even in the fallback lower-case set.
        QVERIFY2(std::all_of(password.cbegin(), password.cend(),
                             [](QChar c) { return c >= u'a' && c <= u'z' && c != u'l' && c != u'o'; }),
                 qPrintable(password));

        // Unreadable text still yields a password, at the default length.
        QCOMPARE(quickPassword(QStringLiteral("garbage")).size(), 20);
    }
};

QTEST_GUILESS_MAIN(TestGeneratorOptions)
#include "TestGeneratorOptions.moc"
