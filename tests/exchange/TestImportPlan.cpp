// The preview an import shows before it writes: what is added, skipped, refused, and which sections come.

#include "exchange/ImportPlan.h"

#include "engine/ItemKind.h"
#include "engine/ItemRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tamrel;
using namespace tamrel::exchange;
using namespace Qt::Literals::StringLiterals;

// Checks planImport, which compares imported entries with a vault's contents and sorts them into
// planned items, duplicates, blanks and refusals, along with the sections to create. Helpers build
// logins, number them into a source and apply a finished plan to a copy of the vault, so a second
// import can be planned against the result. The tests look only at the returned plan and its JSON
// preview.
Q_DECLARE_METATYPE(tamrel::exchange::ImportedEntry)

namespace {

// A complete login that passes on its own, so each test changes just the part it is about.
ImportedEntry login(const QString& name, const QString& password = u"pw"_s, const QString& section = {})
{
    ImportedEntry entry;
    entry.name = name;
    entry.username = u"amal"_s;
    entry.password = password;
    entry.url = u"https://example.org"_s;
    entry.section = section;
    return entry;
}

// Positions start at 1, so the second entry is reported as position 2.
ImportSource sourceOf(const QList<ImportedEntry>& entries)
{
    ImportSource source;
    source.format = u"csv-chromium"_s;
    for (qsizetype i = 0; i < entries.size(); ++i)
        source.add(entries[i], i + 1);
    return source;
}

// The vault as it stands after the plan's items were written.
VaultContents afterWriting(VaultContents vault, const ImportPlan& plan)
{
    // The vault was passed by value, so the caller's copy stays as it was. Every added section
    // gets the same fixed id.
    for (const QString& name : plan.newSections)
        vault.sections.append({u"0f8fad5b-d9cb-469f-a165-70867728950e"_s, name});
    for (const PlannedItem& item : plan.items)
        vault.items.append(item.record);
    return vault;
}

} // namespace

class TestImportPlan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusesWhatNoItemCanHold_data()
    {
        QTest::addColumn<ImportedEntry>("entry");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("field");
        // The one variable is reassigned from login() for each case, so no change carries over to
        // the next; newRow stores a copy.
        ImportedEntry entry = login(u"   "_s);
        QTest::newRow("name of spaces") << entry << u"name_empty"_s << QString();
        // This and the following lengths are one character over their limit, here 201 against 200.
        entry = login(QString(201, u'n'));
        QTest::newRow("name over 200") << entry << u"too_long"_s << u"name"_s;
        entry = login(u"Long"_s, QString(4097, u'p'));
        QTest::newRow("password over 4096, never cut") << entry << u"too_long"_s << u"password"_s;
        entry = login(u"Url"_s);
        entry.url = QString(2049, u'u');
        QTest::newRow("url over 2048") << entry << u"too_long"_s << u"url"_s;
        entry = login(u"Notes"_s);
        entry.notes = QString(20001, u'x');
        QTest::newRow("notes over 20000") << entry << u"too_long"_s << u"notes"_s;
        entry = login(u"Totp"_s);
        entry.totpSecret = QString(513, u'A');
        QTest::newRow("TOTP secret over 512") << entry << u"too_long"_s << u"totpSecret"_s;
        entry = login(u"Card"_s);
        entry.kind = ImportedEntry::Kind::Card;
        // Nine digits against a limit of eight. Card fields travel in extraFields, and the refusal
        // names them by their key there.
        entry.extraFields = {{u"cvv"_s, u"123456789"_s}};
        QTest::newRow("card code over 8") << entry << u"too_long"_s << u"cvv"_s;
        entry = login(u"Odd"_s);
        // An unknown value is reported as "invalid" without a field name, unlike the length cases.
        entry.extraFields = {{u"importance"_s, u"urgent"_s}};
        QTest::newRow("unknown importance") << entry << u"invalid"_s << QString();
    }
    void refusesWhatNoItemCanHold()
    {
        QFETCH(ImportedEntry, entry);
        QFETCH(QString, reason);
        QFETCH(QString, field);
        // The valid entry comes first, which shows that one refusal does not stop the others and
        // fixes the refused position at 2.
        const ImportPlan plan = planImport(sourceOf({login(u"Fine"_s), entry}), {});
        QCOMPARE(plan.items.size(), 1);
        QCOMPARE(plan.refusals.size(), 1);
        QCOMPARE(plan.refusals[0].position, 2);
        // The refusal carries the name as imported, neither trimmed nor shortened, even when the
        // name is the reason.
        QCOMPARE(plan.refusals[0].name, entry.name);
        QCOMPARE(plan.refusals[0].reason, reason);
        QCOMPARE(plan.refusals[0].field, field);
    }

    void makesCheckedRecordsNotAwaitingReview()
    {
        ImportedEntry card = login(u"  Visa "_s, QString());
        card.kind = ImportedEntry::Kind::Card;
        card.extraFields = {{u"number"_s, u"4111111111111111"_s}, {u"expiry"_s, u"3/2027"_s}};
        const ImportPlan plan = planImport(sourceOf({card, login(u"Mail"_s)}), {});
        QCOMPARE(plan.items.size(), 2);
        const QJsonObject record = plan.items[0].record;
        const std::optional<engine::Item> parsed = engine::parseItem(record);
        QVERIFY(parsed);
        // Parsing and writing back must change nothing, so the planned record is already in the
        // engine's own form.
        QCOMPARE(parsed->toRecord(), record);
        QCOMPARE(record.value(u"name").toString(), u"Visa"_s);
        QCOMPARE(record.value(u"kind").toString(), u"card"_s);
        QCOMPARE(record.value(u"category").toString(), u"finance"_s);
        // The month is padded and the year cut to two digits: "3/2027" becomes "03/27".
        QCOMPARE(record.value(u"expiry").toString(), u"03/27"_s);
        for (const PlannedItem& item : plan.items)
            QCOMPARE(item.record.value(u"needsReview"), QJsonValue(false));
    }

    void skipsDuplicatesOfTheVaultAndOfTheFile()
    {
        VaultContents vault;
        // The vault's item is made by the planner itself, so it has the same form as a record from
        // an earlier import.
        vault.items.append(plan(login(u"Mail"_s)).items[0].record);
        const QList<ImportedEntry> file{login(u"Mail"_s),           // in the vault
                                        login(u"Bank"_s),           // new
                                        login(u"Bank"_s),           // earlier in the file
                                        login(u"Bank"_s, u"pw2"_s), // another password
                                        ImportedEntry()};           // nothing in it
        // Mail matches the vault and the second Bank matches the first, giving 2 duplicates. The
        // first Bank and the one with another password are added, and the empty entry counts as
        // blank.
        ImportPlan first = planImport(sourceOf(file), vault);
        QCOMPARE(first.items.size(), 2);
        QCOMPARE(first.duplicates, 2);
        QCOMPARE(first.blank, 1);
        // With the third argument true the duplicates are kept, giving 4 items; the blank entry is
        // still left out.
        QCOMPARE(planImport(sourceOf(file), vault, true).items.size(), 4);

        // The same file again adds nothing.
        const ImportPlan second = planImport(sourceOf(file), afterWriting(vault, first));
        QCOMPARE(second.items.size(), 0);
        // All four filled entries now match the vault. The blank one is not counted as a
        // duplicate.
        QCOMPARE(second.duplicates, 4);
        QVERIFY(second.newSections.isEmpty());
    }

    // Two cards of one name are two cards.
    void tellsCardsApartByNumber()
    {
        ImportedEntry a = login(u"Visa"_s, QString());
        a.kind = ImportedEntry::Kind::Card;
        a.extraFields = {{u"number"_s, u"4111111111111111"_s}};
        ImportedEntry b = a;
        b.extraFields = {{u"number"_s, u"4012888888881881"_s}};
        // Name, username and password are equal, so only the number separates a from b. The second
        // a is a duplicate within the file, leaving 2 items.
        QCOMPARE(planImport(sourceOf({a, b, a}), {}).items.size(), 2);
    }

    void placesSections()
    {
        VaultContents vault;
        // 47 sections plus Work make 48. Home and Travel bring the total to 50, so Overflow meets
        // the limit.
        for (int i = 0; i < 47; ++i)
            vault.sections.append({u"0f8fad5b-d9cb-469f-a165-70867728950e"_s, u"S%1"_s.arg(i)});
        vault.sections.append({u"0f8fad5b-d9cb-469f-a165-70867728950e"_s, u"Work"_s});
        const QString tooLong(41, u'L');
        const QList<ImportedEntry> file{login(u"a"_s, u"1"_s, u" work "_s),   login(u"b"_s, u"2"_s, u"Home"_s),
                                        login(u"c"_s, u"3"_s, tooLong),       login(u"d"_s, u"4"_s, u"Travel"_s),
                                        login(u"e"_s, u"5"_s, u"Overflow"_s), login(u"f"_s, u"6"_s, u"home"_s)};
        const ImportPlan plan = planImport(sourceOf(file), vault);
        QCOMPARE(plan.newSections, (QStringList{u"Home"_s, u"Travel"_s}));
        QCOMPARE(plan.sectionRefusals.size(), 2);
        QCOMPARE(plan.sectionRefusals[0].reason, u"too_long"_s);
        QCOMPARE(plan.sectionRefusals[1].name, u"Overflow"_s);
        QCOMPARE(plan.sectionRefusals[1].reason, u"limit"_s);
        QStringList placed;
        for (const PlannedItem& item : plan.items)
            placed.append(item.section);
        // A refused section does not refuse its item, which is planned without one. " work " is
        // trimmed and matches Work regardless of case, but the item keeps its own spelling. "home"
        // still gets its place after the limit is reached, because Home was already planned.
        QCOMPARE(placed, (QStringList{u"work"_s, u"Home"_s, QString(), u"Travel"_s, QString(), u"home"_s}));
    }

    void previewsWithoutValues()
    {
        const QJsonObject preview = planImport(sourceOf({login(u"Mail"_s, u"hunter2"_s)}), {}).toJson();
        QCOMPARE(preview.value(u"add").toInteger(), 1);
        // Searches the whole serialized preview, so a password nested at any depth would be found.
        QVERIFY(!QJsonDocument(preview).toJson().contains("hunter2"));
    }

private:
    // Plans a single entry against an empty vault; callers that take items[0] must pass an entry
    // that is neither blank nor refused.
    static ImportPlan plan(const ImportedEntry& entry) { return planImport(sourceOf({entry}), {}); }
};

QTEST_GUILESS_MAIN(TestImportPlan)
#include "TestImportPlan.moc"
