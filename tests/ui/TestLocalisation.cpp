// Choosing the dictionary, filling placeholders, error texts and list dates, against the embedded
// dictionaries.

#include "ui/i18n/DictionaryFiles.h"
#include "ui/i18n/ErrorTexts.h"
#include "ui/i18n/ListDate.h"
#include "ui/i18n/TextTemplate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tamrel::ui;

// Checks the localisation functions against the dictionaries built into the program. A slot ending
// in _data fills a table, and Qt Test runs the slot of the same base name once for each of its
// rows. Dictionary tests choose a Dictionary by language tag and then read texts from it by key,
// while the date and placeholder tests call plain functions with fixed input. No state is shared
// between the slots, so they can run in any order or alone. Several slots share their name with
// the function they test, so those calls are written with the tamrel::ui:: prefix.
class TestLocalisation : public QObject
{
    Q_OBJECT

    static QJsonObject readJson(const QString& path)
    {
        // A file that cannot be opened and a file that is not a JSON object both come back as an
        // empty object, so a caller that needs the file must check for emptiness itself.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    // The second value is the host that takes the place of {website} in the texts;
    // websiteIsFilledEverywhere searches for this same host.
    static DictionaryFiles files() { return {QStringLiteral(":/i18n"), QStringLiteral("example.test")}; }

private Q_SLOTS:
    void pickDictionary_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("title");
        const QString arabic = QStringLiteral(u"سجّل الدخول إلى خزنتك");
        const QString english = QStringLiteral("Sign in to your vault");
        QTest::newRow("ar") << "ar"
                            << "ar" << arabic;
        QTest::newRow("ar-IQ") << "ar-IQ"
                               << "ar" << arabic;
        // The case of the tag does not matter: "AR-SA" chooses the same dictionary as "ar".
        QTest::newRow("AR-SA upper case") << "AR-SA"
                                          << "ar" << arabic;
        QTest::newRow("ar-EG") << "ar-EG"
                               << "ar" << arabic;
        QTest::newRow("en-US") << "en-US"
                               << "en" << english;
        QTest::newRow("en-GB") << "en-GB"
                               << "en" << english;
        // A language without a dictionary falls back to English, and so does an empty tag.
        QTest::newRow("fr-FR") << "fr-FR"
                               << "en" << english;
        QTest::newRow("de") << "de"
                            << "en" << english;
        QTest::newRow("empty tag") << ""
                                   << "en" << english;
        // Only the front of the tag decides. "x-ar" contains "ar" as a later part, so a plain
        // search for "ar" would wrongly choose Arabic.
        QTest::newRow("arabic-looking prefix elsewhere") << "x-ar"
                                                         << "en" << english;
    }

    void pickDictionary()
    {
        QFETCH(QString, tag);
        QFETCH(QString, lang);
        QFETCH(QString, title);
        // Without the prefix the name would mean this slot, which hides the free function inside
        // the class.
        const Dictionary dictionary = tamrel::ui::pickDictionary(tag, files());
        QCOMPARE(dictionary.lang(), lang);
        // The direction belongs to the dictionary chosen, not to the tag asked for: "fr-FR" gets
        // English texts and so runs left to right.
        QCOMPARE(dictionary.direction(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        // Reading one real text shows that the right file was loaded, not just that the language
        // label is right.
        QCOMPARE(dictionary.text(QStringLiteral("signInTitle")), title);
    }

    void linuxOverlayReplacesOnlyItsKeys_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("languageAuto");
        QTest::newRow("ar") << "ar" << QStringLiteral(u"حسب النظام");
        QTest::newRow("en") << "en" << QStringLiteral("Same as the system");
    }

    void linuxOverlayReplacesOnlyItsKeys()
    {
        QFETCH(QString, tag);
        QFETCH(QString, languageAuto);
        // With the placeholder as the "host", filling leaves every text as its file has it.
        const Dictionary dictionary =
            tamrel::ui::pickDictionary(tag, {QStringLiteral(":/i18n"), QStringLiteral("{website}")});
        QCOMPARE(dictionary.text(QStringLiteral("languageAuto")), languageAuto);
        QVERIFY(dictionary.text(QStringLiteral("copied")).contains(QLatin1String("KDE")));
        const QJsonObject base = readJson(QStringLiteral(":/i18n/%1.json").arg(tag));
        const QJsonObject overlay = readJson(QStringLiteral(":/i18n/linux-%1.json").arg(tag));
        // readJson gives an empty object for a missing file. Without this check a lost overlay
        // would leave most of the loop below comparing the base file with itself.
        QVERIFY(!overlay.isEmpty());
        // QJsonObject keeps its keys sorted, so the order in the files plays no part. Equal lists
        // mean that the overlay neither adds a top-level key nor loses one.
        QCOMPARE(dictionary.texts().keys(), base.keys());
        for (auto it = base.begin(); it != base.end(); ++it) {
            // At the top level the overlay's value replaces the base value whole; a key that the
            // overlay lacks keeps the base text.
            QJsonValue expected = overlay.contains(it.key()) ? overlay.value(it.key()) : it.value();
            if (it.key() == QLatin1String("onboarding")) {
                // A record of the overlay replaces only the keys it names.
                QJsonObject merged = it.value().toObject();
                // Only "desktop" is taken over from the overlay here. If the overlay changed
                // another member of this record, the comparison below would fail, and this
                // expectation would have to grow with it.
                merged.insert(QStringLiteral("desktop"),
                              overlay.value(it.key()).toObject().value(QStringLiteral("desktop")));
                expected = merged;
            }
            // The key is passed as the message, so a failure names the entry that differs.
            QVERIFY2(dictionary.texts().value(it.key()) == expected, qPrintable(it.key()));
        }
        // The desktop onboarding speaks of what Linux offers, and keeps its buttons.
        const QString quickUnlock = dictionary.record(QStringLiteral("onboarding"))
                                        .value(QStringLiteral("desktop"))
                                        .toArray()
                                        .at(1)
                                        .toObject()
                                        .value(QStringLiteral("points"))
                                        .toArray()
                                        .at(1)
                                        .toString();
        // The text comes from onboarding, desktop, second page, second point. A missing step on
        // that path yields an empty string, which fails the search for "Linux" instead of
        // crashing. Reordering pages or points in the dictionary therefore means changing the two
        // indexes.
        QVERIFY2(quickUnlock.contains(QLatin1String("Linux")) && !quickUnlock.contains(QLatin1String("Windows")),
                 qPrintable(quickUnlock));
        // A dot in the key steps into a record, so "onboarding.next" reads the member "next" of
        // "onboarding".
        QCOMPARE(dictionary.text(QStringLiteral("onboarding.next")),
                 base.value(QStringLiteral("onboarding")).toObject().value(QStringLiteral("next")).toString());
    }

    void websiteIsFilledEverywhere_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::newRow("ar") << "ar";
        QTest::newRow("en") << "en";
    }

    void websiteIsFilledEverywhere()
    {
        QFETCH(QString, tag);
        const Dictionary dictionary = tamrel::ui::pickDictionary(tag, files());
        // Turning the whole dictionary into one JSON text lets a single search cover nested
        // records and lists too.
        const QByteArray all = QJsonDocument(dictionary.texts()).toJson();
        QVERIFY(!all.contains("{website}"));
        // The search above would also pass if the placeholder were simply dropped. These two texts
        // show that the host was really put in its place.
        QVERIFY(dictionary.text(QStringLiteral("errors.vault_setup_required")).contains(QLatin1String("example.test")));
        QVERIFY(dictionary.text(QStringLiteral("errors.item_limit")).contains(QLatin1String("example.test")));
    }

    void effectiveLanguage()
    {
        QCOMPARE(effectiveLanguageTag(QStringLiteral("ar")), QStringLiteral("ar"));
        QCOMPARE(effectiveLanguageTag(QStringLiteral("en")), QStringLiteral("en"));
        // "auto" is the one choice here that is not passed through as a tag but replaced by the
        // system's language.
        QCOMPARE(effectiveLanguageTag(QStringLiteral("auto")), systemLanguageTag());
        // value(0) gives an empty string when the system reports no languages, where at(0) would
        // be out of range. An empty tag then picks English, as pickDictionary shows.
        QCOMPARE(systemLanguageTag(), QLocale::system().uiLanguages().value(0));
    }

    void fillTemplate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("filled");
        // Shared by most rows. The values are numbers, so these rows also cover turning a number
        // into text.
        const QVariantMap n{{QStringLiteral("n"), 3}, {QStringLiteral("total"), 4}};
        QTest::newRow("two placeholders") << "Page {n} of {total}" << n << "Page 3 of 4";
        // Guards against treating 0 like a missing value, which would hide the count just when no
        // tries are left.
        QTest::newRow("zero is a value") << "Tries left: {count}." << QVariantMap{{QStringLiteral("count"), 0}}
                                         << "Tries left: 0.";
        QTest::newRow("missing name is empty") << "Tries left: {count}." << QVariantMap{} << "Tries left: .";
        // Here the name is present but its value is null; the result is the same as for a name
        // that is absent.
        QTest::newRow("null value is empty")
            << "A{x}B" << QVariantMap{{QStringLiteral("x"), QVariant::fromValue(nullptr)}} << "AB";
        QTest::newRow("more values than used") << "{n}" << n << "3";
        QTest::newRow("adjacent") << "{n}{total}" << n << "34";
        QTest::newRow("repeated") << "{n}-{n}" << n << "3-3";
        // This row and the next three fix what counts as a name: ASCII letters, digits and
        // underscores, at least one of them. Braces around anything else are ordinary text and
        // stay as they are.
        QTest::newRow("blanks inside braces stay") << "{ n }" << n << "{ n }";
        QTest::newRow("hyphenated name stays") << "{to-tal}" << n << "{to-tal}";
        QTest::newRow("empty braces stay") << "{}" << n << "{}";
        QTest::newRow("non-ASCII name stays") << QStringLiteral(u"{عدد}") << n << QStringLiteral(u"{عدد}");
        QTest::newRow("unclosed stays") << "{n" << n << "{n";
        // The inner {n} is the placeholder and the outer braces are plain text, so "{" + "3" + "}"
        // remains.
        QTest::newRow("nested outer braces") << "{{n}}" << n << "{3}";
        QTest::newRow("underscore and digits")
            << "{a_1}" << QVariantMap{{QStringLiteral("a_1"), QStringLiteral("x")}} << "x";
        // Filling is a single pass: {a} becomes "{n}", and that stays although n has the value 1.
        // Otherwise a value containing braces could pull in other values.
        QTest::newRow("value is not filled again")
            << "{a}" << QVariantMap{{QStringLiteral("a"), QStringLiteral("{n}")}, {QStringLiteral("n"), 1}} << "{n}";
    }

    void fillTemplate()
    {
        QFETCH(QString, text);
        QFETCH(QVariantMap, values);
        QFETCH(QString, filled);
        QCOMPARE(tamrel::ui::fillTemplate(text, values), filled);
    }

    void attemptsLeftInEnglish()
    {
        const QString text =
            tamrel::ui::pickDictionary(QStringLiteral("en"), files()).text(QStringLiteral("attemptsLeft"));
        QCOMPARE(tamrel::ui::fillTemplate(text, {{QStringLiteral("count"), 0}}),
                 QStringLiteral("Wrong PIN. Tries left: 0."));
        // A missing count leaves a gap before the full stop, never the raw placeholder.
        QCOMPARE(tamrel::ui::fillTemplate(text, {}), QStringLiteral("Wrong PIN. Tries left: ."));
    }

    void errorTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("english");
        QTest::newRow("known") << "wrong_password"
                               << "Wrong master password.";
        QTest::newRow("unknown") << "forbidden"
                                 << "Something went wrong. Try again.";
        QTest::newRow("empty") << ""
                               << "Something went wrong. Try again.";
        // Keys must match exactly; a different case is an unknown key and gets the general text.
        QTest::newRow("case matters") << "WRONG_PASSWORD"
                                      << "Something went wrong. Try again.";
        QTest::newRow("error itself") << "error"
                                      << "Something went wrong. Try again.";
    }

    void errorTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, english);
        const Dictionary dictionary = tamrel::ui::pickDictionary(QStringLiteral("en"), files());
        QCOMPARE(errorText(dictionary, key), english);
        // An engine error reads through its key, in both dictionaries alike.
        if (const std::optional<tamrel::engine::EngineError> error = tamrel::engine::parseEngineError(key)) {
            // Reached only for rows whose key is a known engine error; the other rows end with the
            // comparison by key above.
            QCOMPARE(errorText(dictionary, *error), english);
            const Dictionary arabic = tamrel::ui::pickDictionary(QStringLiteral("ar"), files());
            // The two overloads are compared with each other, so the Arabic wording can change
            // without touching this test.
            QCOMPARE(errorText(arabic, *error), errorText(arabic, key));
        }
    }

    void sectionErrorTexts()
    {
        const Dictionary english = tamrel::ui::pickDictionary(QStringLiteral("en"), files());
        QCOMPARE(sectionErrorText(english, QStringLiteral("too_long")),
                 QStringLiteral("The name is longer than 40 characters."));
        // Section errors have their own table with its own general text, so an unknown key ends at
        // that table's "error" entry.
        QCOMPARE(sectionErrorText(english, QStringLiteral("forbidden")),
                 english.text(QStringLiteral("sectionErrors.error")));
        const Dictionary arabic = tamrel::ui::pickDictionary(QStringLiteral("ar"), files());
        // The limit is written with the digits 0 to 9 in Arabic too.
        QVERIFY(sectionErrorText(arabic, QStringLiteral("too_long")).contains(QLatin1String("40")));
    }

    void listDates_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("arabic");
        QTest::newRow("UTC") << "2025-03-05T10:00:00Z"
                             << "5 Mar 2025" << QStringLiteral(u"5 آذار 2025");
        // Baghdad is three hours ahead of UTC, so 22:30 on 4 March is 01:30 on 5 March there. The
        // row also covers a stamp with milliseconds.
        QTest::newRow("late UTC is the next day in Baghdad") << "2025-03-04T22:30:00.000Z"
                                                             << "5 Mar 2025" << QStringLiteral(u"5 آذار 2025");
        // 01:00 at +05:00 is 20:00 UTC on the day before, which is 23:00 in Baghdad, still 4
        // March. Reading the date straight from the text would give 5 March.
        QTest::newRow("offset earlier than Baghdad") << "2025-03-05T01:00:00+05:00"
                                                     << "4 Mar 2025" << QStringLiteral(u"4 آذار 2025");
        // 21:00 UTC is exactly midnight in Baghdad, so day, month and year all move on together.
        QTest::newRow("new year in Baghdad") << "2025-12-31T21:00:00Z"
                                             << "1 Jan 2026" << QStringLiteral(u"1 كانون الثاني 2026");
        // Midnight UTC is 03:00 in Baghdad, so a bare date keeps its day.
        QTest::newRow("date only is a UTC day") << "2024-11-09"
                                                << "9 Nov 2024" << QStringLiteral(u"9 تشرين الثاني 2024");
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("words") << "yesterday"
                               << ""
                               << "";
        // Shaped like a stamp but not a real date: the result is empty, not a date rolled over
        // into the next year.
        QTest::newRow("month 13") << "2025-13-01T00:00:00Z"
                                  << ""
                                  << "";
    }

    void listDates()
    {
        QFETCH(QString, stamp);
        QFETCH(QString, english);
        QFETCH(QString, arabic);
        QCOMPARE(formatListDate(stamp, QStringLiteral("en")), english);
        QCOMPARE(formatListDate(stamp, QStringLiteral("ar")), arabic);
    }
};

// Starts a QCoreApplication without a GUI. The .moc file has to be included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestLocalisation)
#include "TestLocalisation.moc"
