// The dictionaries and fonts embedded in the interface library: the two languages stay in step, the overlays
// only replace what exists, the texts the screens rely on read as agreed, and the fonts load under the
// family names the style sheet asks for.

#include "ui/i18n/Dictionary.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using tamrel::ui::Dictionary;

namespace {

// Gives an empty object when the file is absent, is not JSON or holds something other than an
// object at the top. Only a parse error is also logged, with its position. An empty result would
// let many comparisons pass with nothing to compare, so callers have to check for it where it
// matters.
QJsonObject loadResource(const QString& name)
{
    QFile file(u":/i18n/"_s + name + u".json"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("%s: %s at %d", qPrintable(name), qPrintable(error.errorString()), error.offset);
    return document.object();
}

// Numbers, booleans, null and undefined all count as "other", so the comparisons below do not tell
// them apart.
QString typeName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return u"text"_s;
    case QJsonValue::Array:
        return u"list"_s;
    case QJsonValue::Object:
        return u"record"_s;
    default:
        return u"other"_s;
    }
}

// Differences in keys, types and list lengths between two values, as "path: what" lines.
void compareShape(const QJsonValue& left, const QJsonValue& right, const QString& path, QStringList& differences)
{
    // Values of different types share no structure, so one line is noted and nothing below them is
    // compared. Past this point both sides have the same type, which is why testing `left` alone
    // is enough.
    if (typeName(left) != typeName(right)) {
        differences.append(path + u": "_s + typeName(left) + u" against "_s + typeName(right));
        return;
    }
    if (left.isObject()) {
        const QJsonObject a = left.toObject();
        const QJsonObject b = right.toObject();
        for (auto it = a.begin(); it != a.end(); ++it) {
            const QString child = path.isEmpty() ? it.key() : path + u'.' + it.key();
            if (!b.contains(it.key()))
                differences.append(child + u": only in the first"_s);
            else
                compareShape(it.value(), b.value(it.key()), child, differences);
        }
        // The second pass only looks for keys missing on the left; shared keys were compared in
        // the first, and doing it again would list each difference twice.
        for (auto it = b.begin(); it != b.end(); ++it) {
            if (!a.contains(it.key()))
                differences.append((path.isEmpty() ? it.key() : path + u'.' + it.key()) + u": only in the second"_s);
        }
    } else if (left.isArray()) {
        const QJsonArray a = left.toArray();
        const QJsonArray b = right.toArray();
        if (a.size() != b.size())
            differences.append(path + u": "_s + QString::number(a.size()) + u" entries against "_s +
                               QString::number(b.size()));
        // Lists of unequal length are still compared as far as both reach: with 4 entries against
        // 3, the length is reported once and entries 0 to 2 are checked. The minimum keeps both
        // indexes in range.
        for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
            compareShape(a.at(i), b.at(i), path + u'.' + QString::number(i), differences);
    }
}

// Every text of a value with its path ("onboarding.desktop.2.points.0").
void collectTexts(const QJsonValue& value, const QString& path, QList<std::pair<QString, QString>>& texts)
{
    // Only strings are collected; numbers, booleans and nulls are passed over. The paths built
    // here have the form valueAt reads, so a text found in one file can be looked up in another.
    if (value.isString()) {
        texts.append({path, value.toString()});
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            collectTexts(it.value(), path.isEmpty() ? it.key() : path + u'.' + it.key(), texts);
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            collectTexts(array.at(i), path + u'.' + QString::number(i), texts);
    }
}

// The value at a dotted path whose parts may also be list positions.
QJsonValue valueAt(const QJsonObject& root, const QString& path)
{
    // Walks down one part at a time. For `onboarding.desktop.2.points.0` it takes two keys, entry
    // 2 of the list, the key `points` and then its entry 0. A missing key or an index past the end
    // gives an undefined value, which reads as an empty text, list or object.
    QJsonValue current = root;
    for (const QString& part : path.split(u'.')) {
        bool isIndex = false;
        const int index = part.toInt(&isIndex);
        // A part made of digits is an index only while standing on a list; in a record the same
        // part is looked up as a key.
        if (isIndex && current.isArray())
            current = current.toArray().at(index);
        else if (current.isObject())
            current = current.toObject().value(part);
        else
            return {};
    }
    return current;
}

// The result is a set, so order and repetition do not count and each language may place its
// placeholders freely: `{n} of {total}` and `{total}: {n}` both give `n` and `total`.
QSet<QString> placeholderNames(const QString& text)
{
    // Static, so the pattern is compiled once and not for each text.
    static const QRegularExpression placeholder(u"\\{([A-Za-z0-9_]+)\\}"_s);
    QSet<QString> names;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text))
        names.insert(match.captured(1));
    return names;
}

// Where an overlay value does not fit the base: a key the base lacks, a list of another shape, a text whose
// placeholders differ.
void checkOverlay(const QJsonValue& overlay, const QJsonValue& base, const QString& path, QStringList& problems)
{
    // Walks only the overlay's keys, since an overlay may leave out whatever it does not replace.
    // A key unknown to the base is reported and not followed further.
    if (overlay.isObject() && base.isObject()) {
        const QJsonObject record = overlay.toObject();
        const QJsonObject baseRecord = base.toObject();
        for (auto it = record.begin(); it != record.end(); ++it) {
            const QString child = path.isEmpty() ? it.key() : path + u'.' + it.key();
            if (!baseRecord.contains(it.key()))
                problems.append(child + u": not in the base"_s);
            else
                checkOverlay(it.value(), baseRecord.value(it.key()), child, problems);
        }
    } else if (overlay.isArray()) {
        // Lists are held to the base's shape, entry by entry and with equal length. If the base
        // has no list here, compareShape reports the differing types.
        compareShape(overlay, base, path, problems);
    } else if (!overlay.isString() || !base.isString()) {
        // Also reached when one side is a record and the other is not, because the first branch
        // wants records on both sides.
        problems.append(path + u": not a text of the base"_s);
    } else if (placeholderNames(overlay.toString()) != placeholderNames(base.toString())) {
        problems.append(path + u": other placeholders"_s);
    }
}

} // namespace

// The raw JSON is checked for structure, blanks and placeholders, and then Dictionary and the font
// classes are tried on the same resources. The helpers above gather differences into lists, so one
// run names every bad path and not just the first.
class TestDictionaries : public QObject
{
    Q_OBJECT

    QJsonObject m_ar;
    // Both base files are read once and only read from afterwards; the overlays are loaded by the
    // tests that need them.
    QJsonObject m_en;

private Q_SLOTS:
    void initTestCase()
    {
        m_ar = loadResource(u"ar"_s);
        m_en = loadResource(u"en"_s);
        // A failure in initTestCase keeps the other tests from running, so they need not ask
        // whether the base files were found.
        QVERIFY2(!m_ar.isEmpty(), "ar.json is missing from the resources or not a JSON object");
        QVERIFY2(!m_en.isEmpty(), "en.json is missing from the resources or not a JSON object");
    }

    void languagesHaveTheSameStructure()
    {
        QStringList differences;
        // Arabic is the first side, so "only in the first" in the output means that English lacks
        // the key.
        compareShape(m_ar, m_en, QString(), differences);
        QVERIFY2(differences.isEmpty(), qPrintable(u"ar against en:\n"_s + differences.join(u'\n')));
    }

    // Screens index into these lists and records, so both languages must have them whole.
    void listsAndPagesHaveTheirShape_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ar") << u"ar"_s;
        QTest::newRow("en") << u"en"_s;
    }

    void listsAndPagesHaveTheirShape()
    {
        QFETCH(QString, lang);
        const QJsonObject& texts = lang == u"ar"_s ? m_ar : m_en;
        QCOMPARE(texts.value(u"panelPoints"_s).toArray().size(), 3);
        // The exact number of entries is fixed, so adding an error text means raising it here as
        // well as writing it in both languages.
        QCOMPARE(texts.value(u"errors"_s).toObject().size(), 26);
        QCOMPARE(texts.value(u"sectionErrors"_s).toObject().size(), 7);
        QList<QJsonValue> pages;
        for (const QString& list : {u"onboarding.desktop"_s, u"onboarding.mobile"_s}) {
            // A missing path turns into an empty list, so it fails at the size check below.
            const QJsonArray entries = valueAt(texts, list).toArray();
            QCOMPARE(entries.size(), 4);
            pages.append(QList<QJsonValue>(entries.begin(), entries.end()));
        }
        // With four desktop and four mobile pages this one is the ninth, and all nine must have a
        // title, a body and three points.
        pages.append(valueAt(texts, u"onboarding.iosFill"_s));
        for (const QJsonValue& page : pages) {
            const QJsonObject record = page.toObject();
            QVERIFY(record.value(u"title"_s).isString());
            QVERIFY(record.value(u"body"_s).isString());
            QCOMPARE(record.value(u"points"_s).toArray().size(), 3);
        }
    }

    void noTextIsEmpty_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* file : {"ar", "en", "linux-ar", "linux-en"})
            QTest::newRow(file) << QString::fromLatin1(file);
    }

    void noTextIsEmpty()
    {
        QFETCH(QString, file);
        QList<std::pair<QString, QString>> texts;
        collectTexts(loadResource(file), QString(), texts);
        // Without this a file that failed to load would pass, having no texts that could be empty.
        QVERIFY(!texts.isEmpty());
        QStringList empty;
        for (const auto& [path, text] : texts) {
            // Trimmed first, so a text made only of blanks counts as empty too.
            if (text.trimmed().isEmpty())
                empty.append(path);
        }
        QVERIFY2(empty.isEmpty(), qPrintable(u"empty: "_s + empty.join(u", "_s)));
    }

    // An overlay replaces texts of the base, records merging key by key: a key the base lacks would never be
    // read, and a text must keep its placeholders.
    void overlayReplacesOnlyBaseTexts_data()
    {
        QTest::addColumn<QString>("overlay");
        QTest::addColumn<QString>("base");
        QTest::newRow("linux-ar") << u"linux-ar"_s << u"ar"_s;
        QTest::newRow("linux-en") << u"linux-en"_s << u"en"_s;
    }

    void overlayReplacesOnlyBaseTexts()
    {
        QFETCH(QString, overlay);
        QFETCH(QString, base);
        const QJsonObject overlayTexts = loadResource(overlay);
        // An empty overlay has no keys to object to, so a failed load must be caught here.
        QVERIFY(!overlayTexts.isEmpty());
        QStringList problems;
        checkOverlay(overlayTexts, loadResource(base), QString(), problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"; "_s)));
    }

    void overlaysCoverTheSameKeys()
    {
        // keys() gives the top-level names in sorted order, so the order in the files does not
        // matter. Names inside nested records are not part of this comparison.
        QCOMPARE(loadResource(u"linux-ar"_s).keys(), loadResource(u"linux-en"_s).keys());
    }

    // A placeholder present in one language only would be filled in one and left out in the other.
    void placeholdersMatchAcrossLanguages_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("base") << u"ar"_s << u"en"_s;
        QTest::newRow("linux") << u"linux-ar"_s << u"linux-en"_s;
    }

    void placeholdersMatchAcrossLanguages()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        const QJsonObject other = loadResource(second);
        QList<std::pair<QString, QString>> texts;
        collectTexts(loadResource(first), QString(), texts);
        QStringList mismatches;
        for (const auto& [path, text] : texts) {
            const QSet<QString> names = placeholderNames(text);
            // A path missing in the second file reads as an empty text, which has no placeholders;
            // it is reported if the first text has some.
            const QSet<QString> otherNames = placeholderNames(valueAt(other, path).toString());
            if (names != otherNames)
                mismatches.append(path);
        }
        QVERIFY2(mismatches.isEmpty(), qPrintable(u"placeholders differ: "_s + mismatches.join(u", "_s)));
    }

    // Texts whose wording is agreed; read through Dictionary as the screens do.
    void agreedTexts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The row name joins file and path, as in `en signInTitle`, so a failure shows which text
        // changed. The wording is passed as UTF-16 to keep Arabic letters and typographic marks
        // intact.
        const auto row = [](const char* file, const char* path, const char16_t* expected) {
            QTest::addRow("%s %s", file, path)
                << QString::fromLatin1(file) << QString::fromLatin1(path) << QString::fromUtf16(expected);
        };
        row("en", "signInTitle", u"Sign in to your vault");
        row("ar", "signInTitle", u"سجّل الدخول إلى خزنتك");
        row("en", "working", u"Checking… (this takes a few seconds on your computer)");
        row("ar", "working", u"جارٍ التحقق… (قد يستغرق ثوانيَ على جهازك)");
        row("en", "errors.wrong_password", u"Wrong master password.");
        row("ar", "errors.device_limit", u"وصلت إلى حد الأجهزة في خطتك. يمكنك استبدال الجهاز السابق.");
        row("en", "errors.vault_setup_required", u"Finish setting up your vault on {website} first.");
        row("ar", "errors.item_limit", u"وصلت إلى حد العناصر في خطتك. رقِّ خطتك من {website}.");
        row("en", "attemptsLeft", u"Wrong PIN. Tries left: {count}.");
        row("ar", "lockedAs", u"مسجّل باسم {email}");
        row("en", "twoFactorPinHint",
            u"This is a known device: enter your vault PIN instead of the authenticator code.");
        row("en", "privacy", u"Your keys are derived on this computer; your master password is never sent anywhere.");
        row("ar", "pinLabel", u"رمز PIN للخزنة (4 أرقام)");
        row("en", "gen.levels.medium", u"Fair");
        row("ar", "sectionErrors.too_long", u"الاسم أطول من {max} حرفاً.");
        row("ar", "onboarding.progress", u"الصفحة {n} من {total}");
        row("en", "editTitle", u"Edit “{name}”");
        row("ar", "brandLine", u"تامريل (Tamrel) من مورفان — مفتاحك… بين يديك وحدك.");
        row("ar", "trayOpen", u"فتح Tamrel");
        // For the overlays the expected wording is what the overlay file itself holds, as
        // agreedTexts loads it without its base.
        row("linux-en", "copied",
            u"Copied. The clipboard is cleared after 30 seconds unless you copied something else, and it stays out "
            u"of KDE's clipboard history.");
        row("linux-ar", "copied", u"نُسخ. تُمسح الحافظة بعد 30 ثانية إن لم تنسخ غيره، ولا يدخل سجل الحافظة في KDE.");
        row("linux-en", "autoLock",
            u"The vault locks itself after 15 minutes without use, and when the screen locks or the computer sleeps.");
        row("linux-ar", "autoLock",
            u"تُقفل الخزنة تلقائياً بعد 15 دقيقة دون استعمال، وعند قفل الشاشة أو دخول الحاسوب في السكون.");
        row("linux-en", "languageAuto", u"Same as the system");
        row("linux-ar", "languageAuto", u"حسب النظام");
    }

    void agreedTexts()
    {
        QFETCH(QString, file);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // The ending picks the language for base and overlay alike: `ar` and `linux-ar` both give
        // `ar`, the rest `en`. The file is handed over alone, so a path it lacks is not filled in
        // from another file.
        const Dictionary dictionary(loadResource(file), file.endsWith(u"ar"_s) ? u"ar"_s : u"en"_s);
        QCOMPARE(dictionary.text(path), expected);
    }

    // These name the public website; the host name goes where the placeholder stands.
    void websiteTextsHoldThePlaceholder_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("path");
        for (const char* lang : {"ar", "en"}) {
            // Two languages by five paths give ten rows. The last path leads through a list, to
            // the first point of the third desktop page.
            for (const char* path : {"errors.vault_setup_required", "errors.item_limit", "teamsManage", "updateSigned",
                                     "onboarding.desktop.2.points.0"})
                QTest::addRow("%s %s", lang, path) << QString::fromLatin1(lang) << QString::fromLatin1(path);
        }
    }

    void websiteTextsHoldThePlaceholder()
    {
        QFETCH(QString, lang);
        QFETCH(QString, path);
        // A path that no longer exists reads as an empty text and fails the check, so renamed keys
        // show up here too.
        const QString text = valueAt(lang == u"ar"_s ? m_ar : m_en, path).toString();
        QVERIFY2(text.contains(u"{website}"_s), qPrintable(text));
    }

    // Each file must register under the family the style sheet names and answer for its own weight.
    void fontsLoadUnderTheirFamilies_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("weight");
        const QString sans = u"IBM Plex Sans Arabic"_s;
        const QString mono = u"JetBrains Mono"_s;
        QTest::newRow("sans 400") << u"IBMPlexSansArabic-Regular.ttf"_s << sans << 400;
        QTest::newRow("sans 500") << u"IBMPlexSansArabic-Medium.ttf"_s << sans << 500;
        QTest::newRow("sans 600") << u"IBMPlexSansArabic-SemiBold.ttf"_s << sans << 600;
        QTest::newRow("sans 700") << u"IBMPlexSansArabic-Bold.ttf"_s << sans << 700;
        QTest::newRow("mono 400") << u"JetBrainsMono-Regular.ttf"_s << mono << 400;
        QTest::newRow("mono 500") << u"JetBrainsMono-Medium.ttf"_s << mono << 500;
    }

    void fontsLoadUnderTheirFamilies()
    {
        QFETCH(QString, file);
        QFETCH(QString, family);
        QFETCH(int, weight);
        // addApplicationFont gives -1 when the file is missing or cannot be used. Fonts loaded by
        // one row are not removed, so a later row finds the earlier weights registered as well.
        const int id = QFontDatabase::addApplicationFont(u":/fonts/"_s + file);
        QVERIFY2(id >= 0, qPrintable(file));
        QVERIFY2(QFontDatabase::applicationFontFamilies(id).contains(family),
                 qPrintable(QFontDatabase::applicationFontFamilies(id).join(u", "_s)));
        QFont font(family);
        font.setWeight(QFont::Weight(weight));
        // QFontInfo describes the font Qt really picked, not the one asked for. If a family or
        // weight were not available, the nearest match would show up here: asking for 500 with
        // only 400 loaded would not report 500.
        const QFontInfo info(font);
        QCOMPARE(info.family(), family);
        QCOMPARE(info.weight(), weight);
    }

    // A font that lacks a character sends Qt to a fallback face mid-line: the sans font must draw every
    // character of both dictionaries itself.
    void sansFontDrawsEveryDictionaryCharacter()
    {
        QFile file(u":/fonts/IBMPlexSansArabic-Regular.ttf"_s);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A QRawFont made from the file's bytes stands for this one face, without the font
        // database and its fallbacks, so its answers concern this file alone.
        const QRawFont font(file.readAll(), 16);
        QVERIFY(font.isValid());
        QSet<char32_t> missing;
        for (const char* name : {"ar", "en", "linux-ar", "linux-en"}) {
            QList<std::pair<QString, QString>> texts;
            collectTexts(loadResource(QString::fromLatin1(name)), QString(), texts);
            for (const auto& entry : texts) {
                // Whole code points are tested, so a character stored as a surrogate pair is
                // looked up once and not as two halves.
                for (const char32_t character : entry.second.toUcs4()) {
                    if (!font.supportsCharacter(character))
                        missing.insert(character);
                }
            }
        }
        QStringList shown;
        // Each missing character is listed once, by code point, as it may not be visible in the
        // output; an ellipsis would appear as `U+2026`.
        for (const char32_t character : missing)
            shown.append(u"U+"_s + QString::number(character, 16).toUpper());
        QVERIFY2(missing.isEmpty(), qPrintable(u"not in the font: "_s + shown.join(u' ')));
    }

    void monoFontIsFixedWidth()
    {
        QFile file(u":/fonts/JetBrainsMono-Regular.ttf"_s);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QRawFont font(file.readAll(), 16);
        QVERIFY(font.isValid());
        // A narrow letter, a wide one, a digit and a bullet: in a proportional font `i` and `W`
        // would differ clearly in width.
        const QList<quint32> glyphs = font.glyphIndexesForString(u"iW0•"_s);
        QCOMPARE(glyphs.size(), 4);
        const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
        // Every advance is compared with the first, so all four must be equally wide.
        for (const QPointF& advance : advances)
            QCOMPARE(advance.x(), advances.first().x());
    }
};

// The font database needs a GUI application, so the variant without one would not do here.
QTEST_MAIN(TestDictionaries)
#include "TestDictionaries.moc"
