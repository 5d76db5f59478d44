/*
 * Checks the rules for a user's list of sections and its encrypted form. Edits go through
 * applySectionEdit, which returns either a new list or an error word. A stored list takes another
 * path: folders::open decrypts it and hands back raw JSON, and validateSectionList must then turn
 * that into a list or refuse it. Both paths trim names and enforce the same limits on name length
 * and entry count, but they differ in how they report a refusal.
 */
#include "crypto/Encoding.h"
#include "crypto/SectionList.h"
#include "crypto/provision/ContentKeys.h"

#include "tests/support/CryptoErrorText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tamrel::crypto;
using tamrel::test::cryptoErrorOf;

namespace {

// Pads n to twelve decimal digits, so idOf(3) ends in 000000000003. The fixed part carries version
// 4 and variant 8, which makes each result a well-formed UUID.
QString idOf(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Ids follow the position, so idOf(i) addresses the entry at index i. Names go in as given,
// without trimming or checks.
SectionList sectionsNamed(const QStringList& names)
{
    SectionList sections;
    for (int i = 0; i < names.size(); ++i)
        sections.append({idOf(i), names[i]});
    return sections;
}

// Builds a list exactly at the limit, with names s0, s1 and so on, so that one more entry is too
// many.
SectionList fullList()
{
    QStringList names;
    for (int i = 0; i < kMaxSections; ++i)
        names.append(QStringLiteral("s%1").arg(i));
    return sectionsNamed(names);
}

QString repeated(const QString& unit, int count)
{
    return unit.repeated(count);
}

// Writes the list in the shape that validateSectionList reads, without checking it, so lists that
// break the rules can be built too.
QJsonArray asJson(const SectionList& sections)
{
    QJsonArray array;
    for (const Section& section : sections)
        array.append(QJsonObject{{QStringLiteral("id"), section.id}, {QStringLiteral("name"), section.name}});
    return array;
}

} // namespace

// Lets the nested enum travel through the table, whose cells Qt Test handles by their registered
// type.
Q_DECLARE_METATYPE(tamrel::crypto::SectionEdit::Kind)

class TestSectionList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A row with an error word expects no list. A row with neither an error nor expected names
    // means the edit succeeds and leaves the list as it was.
    void appliesEdits_data()
    {
        QTest::addColumn<SectionList>("before");
        QTest::addColumn<SectionEdit::Kind>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("namesAfter");
        using Kind = SectionEdit::Kind;
        const SectionList work = sectionsNamed({QStringLiteral("work"), QStringLiteral("Home")});
        const QString newId = idOf(99);
        // This letter is one UTF-16 unit but two bytes in UTF-8, so 40 of them show that the limit
        // of 40 does not count bytes.
        const QString arabicLetter = QStringLiteral(u"\u0628");
        // This character needs two UTF-16 units. 21 of them look like 21 characters but count as
        // 42, which is over the limit.
        const QString emoji = QStringLiteral(u"\U0001F511");

        QTest::newRow("add trims") << work << Kind::Add << newId << QStringLiteral("  Bills  ") << QString()
                                   << QStringList{QStringLiteral("work"), QStringLiteral("Home"),
                                                  QStringLiteral("Bills")};
        // The name is trimmed before the comparison and case is ignored, so " Work" collides with
        // "work".
        QTest::newRow("add duplicate ignoring case and space")
            << work << Kind::Add << newId << QStringLiteral(" Work") << QStringLiteral("duplicate") << QStringList();
        // Case folding has to reach beyond ASCII: the two names differ in the case of all three
        // letters.
        QTest::newRow("add duplicate of non-ascii case")
            << sectionsNamed({QStringLiteral(u"\u00c9t\u00e9")}) << Kind::Add << newId
            << QStringLiteral(u"\u00e9T\u00c9") << QStringLiteral("duplicate") << QStringList();
        // U+3000 is the ideographic space. It is trimmed like a blank or tab, which leaves
        // nothing.
        QTest::newRow("add empty") << work << Kind::Add << newId << QStringLiteral(" \t\u3000 ")
                                   << QStringLiteral("empty") << QStringList();
        QTest::newRow("add 40 arabic letters") << SectionList() << Kind::Add << newId << repeated(arabicLetter, 40)
                                               << QString() << QStringList{repeated(arabicLetter, 40)};
        QTest::newRow("add 41 arabic letters") << SectionList() << Kind::Add << newId << repeated(arabicLetter, 41)
                                               << QStringLiteral("too_long") << QStringList();
        QTest::newRow("add 21 emoji is 42 units") << SectionList() << Kind::Add << newId << repeated(emoji, 21)
                                                  << QStringLiteral("too_long") << QStringList();
        // Adding an id that is already there succeeds without renaming it, so repeating the same
        // add does no harm.
        QTest::newRow("add existing id changes nothing")
            << work << Kind::Add << idOf(0) << QStringLiteral("renamed?") << QString()
            << QStringList{QStringLiteral("work"), QStringLiteral("Home")};
        // The name is also taken, but a full list is reported first.
        QTest::newRow("51st: limit before duplicate")
            << fullList() << Kind::Add << newId << QStringLiteral("s0") << QStringLiteral("limit") << QStringList();
        // The known id is recognised before the limit is looked at; otherwise repeating an add on
        // a full list would fail.
        QTest::newRow("existing id at 50 is no change")
            << fullList() << Kind::Add << idOf(3) << QStringLiteral("x") << QString() << QStringList();
        // An entry is left out of its own duplicate check, so a change of case alone is possible.
        QTest::newRow("rename own name in capitals")
            << work << Kind::Rename << idOf(0) << QStringLiteral("WORK") << QString()
            << QStringList{QStringLiteral("WORK"), QStringLiteral("Home")};
        QTest::newRow("rename onto another") << work << Kind::Rename << idOf(0) << QStringLiteral("home ")
                                             << QStringLiteral("duplicate") << QStringList();
        QTest::newRow("rename missing") << work << Kind::Rename << newId << QStringLiteral("x")
                                        << QStringLiteral("not_found") << QStringList();
        QTest::newRow("rename empty") << work << Kind::Rename << idOf(1) << QString() << QStringLiteral("empty")
                                      << QStringList();
        QTest::newRow("remove keeps order")
            << sectionsNamed({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) << Kind::Remove << idOf(1)
            << QString() << QString() << QStringList{QStringLiteral("a"), QStringLiteral("c")};
        // Removing an id that is not there counts as success, while renaming one is an error.
        QTest::newRow("remove missing is harmless") << work << Kind::Remove << newId << QString() << QString()
                                                    << QStringList{QStringLiteral("work"), QStringLiteral("Home")};
    }

    void appliesEdits()
    {
        QFETCH(SectionList, before);
        QFETCH(SectionEdit::Kind, kind);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, error);
        QFETCH(QStringList, namesAfter);
        const SectionList original = before;
        const SectionEditResult result = applySectionEdit(before, {kind, id, name});
        // The edit must work on a copy; the caller's list stays as it was even when the edit
        // succeeds.
        QCOMPARE(before, original);
        QCOMPARE(result.error, error);
        QCOMPARE(result.ok(), error.isEmpty());
        // The optional list is read just after ok() has been confirmed, since a refused edit has
        // none to read.
        if (result.ok() && !namesAfter.isEmpty()) {
            QStringList names;
            for (const Section& section : *result.sections)
                names.append(section.name);
            QCOMPARE(names, namesAfter);
        }
        if (result.ok() && namesAfter.isEmpty())
            QCOMPARE(*result.sections, before);
    }

    void validatesOpenedLists_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("accepted");
        // The id has version 1 and capitals and the name has outer spaces, all of which a stored
        // list may contain.
        const QJsonObject good{{QStringLiteral("id"), QStringLiteral("0F8FAD5B-D9CB-169F-A165-70867728950E")},
                               {QStringLiteral("name"), QStringLiteral("  Work ")}};
        // Changes one member of the good entry and wraps it in a list, so the changed member alone
        // decides the outcome.
        auto with = [&](const QString& key, const QJsonValue& value) {
            QJsonObject entry = good;
            entry.insert(key, value);
            return QJsonValue(QJsonArray{entry});
        };
        QTest::newRow("good, any uuid version, upper case") << QJsonValue(QJsonArray{good}) << true;
        QTest::newRow("empty list") << QJsonValue(QJsonArray()) << true;
        // The nil and max UUIDs fit neither the version nor the variant rule, yet both are
        // accepted as special cases.
        QTest::newRow("nil uuid") << with(QStringLiteral("id"), QStringLiteral("00000000-0000-0000-0000-000000000000"))
                                  << true;
        QTest::newRow("max uuid") << with(QStringLiteral("id"), QStringLiteral("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"))
                                  << true;
        QTest::newRow("not a list") << QJsonValue(good) << false;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
        // The third group starts with 9, which is not an accepted version. In the next row the
        // fourth group starts with c, which is not an accepted variant.
        QTest::newRow("version 9") << with(QStringLiteral("id"), QStringLiteral("0f8fad5b-d9cb-969f-a165-70867728950e"))
                                   << false;
        QTest::newRow("variant c") << with(QStringLiteral("id"), QStringLiteral("0f8fad5b-d9cb-469f-c165-70867728950e"))
                                   << false;
        QTest::newRow("numeric name") << with(QStringLiteral("name"), 5) << false;
        QTest::newRow("spaces only") << with(QStringLiteral("name"), QStringLiteral("   ")) << false;
        QTest::newRow("41 units") << with(QStringLiteral("name"), QString(41, u'x')) << false;
        // One bad entry refuses the whole list; the good one before it is not kept.
        QTest::newRow("entry not an object") << QJsonValue(QJsonArray{good, 3}) << false;
        QTest::newRow("repeated id") << QJsonValue(QJsonArray{good, good}) << false;
        // The extra entry has its own id and name, so the count of 51 is all that is wrong.
        QTest::newRow("51 entries") << QJsonValue([] {
            SectionList sections = fullList();
            sections.append({idOf(50), QStringLiteral("one more")});
            return asJson(sections);
        }()) << false;
    }

    void validatesOpenedLists()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, accepted);
        const std::optional<SectionList> sections = validateSectionList(value);
        QCOMPARE(sections.has_value(), accepted);
        // The emptiness checks come first because first() needs an element. Rows that kept the
        // padded name must return it trimmed.
        if (sections && !sections->isEmpty() &&
            value.toArray().first().toObject().value(QStringLiteral("name")) == QStringLiteral("  Work "))
            QCOMPARE(sections->first().name, QStringLiteral("Work"));
    }

    void sealsOnlyIdAndNameAndOpensUnderTheSameKey()
    {
        const KeyHandle key = provision::newContentKey(false);
        const SectionList sections =
            sectionsNamed({QStringLiteral("Work"), QStringLiteral(u"\u0627\u0644\u0628\u064a\u062a")});
        const EncryptedEnvelope envelope = folders::seal(key, sections);

        // Opening the envelope directly, with the context spelled out, fixes the stored bytes:
        // compact JSON under the member "folders", id before name, and the Arabic name as plain
        // UTF-8 without escapes.
        const QString plaintext = utf8Decode(openEnvelope(key, envelope, "tamrel/v1/folders").view());
        QCOMPARE(plaintext,
                 QStringLiteral("{\"folders\":[{\"id\":\"%1\",\"name\":\"Work\"},{\"id\":\"%2\",\"name\":\"%3\"}]}")
                     .arg(idOf(0), idOf(1), sections[1].name));

        // The opened value has not been validated yet, which is why it goes through
        // validateSectionList before the comparison.
        const std::optional<QJsonValue> opened = folders::open(key, envelope);
        QVERIFY(opened.has_value());
        QCOMPARE(validateSectionList(*opened), std::optional<SectionList>(sections));

        QCOMPARE(cryptoErrorOf([&] { folders::open(provision::newContentKey(false), envelope); }),
                 QStringLiteral("decrypt-failed Decryption failed"));
    }

    void opensDocumentsOfOtherShapes()
    {
        const KeyHandle key = provision::newContentKey(false);
        const EncryptedEnvelope noMember = sealEnvelope(key, "{\"other\":[]}", "tamrel/v1/folders");
        // A valid document without the member is no error and gives an empty result, while text
        // that is not JSON throws.
        QVERIFY(!folders::open(key, noMember).has_value());
        const EncryptedEnvelope notJson = sealEnvelope(key, "{folders", "tamrel/v1/folders");
        QCOMPARE(cryptoErrorOf([&] { folders::open(key, notJson); }),
                 QStringLiteral("invalid-item Folder list is not valid JSON"));
    }
};

QTEST_GUILESS_MAIN(TestSectionList)
#include "TestSectionList.moc"
