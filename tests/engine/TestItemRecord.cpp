/*
 * Exercises the item record rules with Qt Test: reading a JSON record into an Item and writing it
 * back, checking an edit before it is saved, tidying card expiry text, and listing fields by kind.
 * The cases build JSON objects from one small login record, pass them through Item::fromRecord and
 * validateItem or parseItem, and compare the outcome as JSON again, so what is tested is mostly
 * the written record and not the Item's members. Slots ending in _data supply rows to the slot of
 * the same name without that ending. The slots share no state, since each builds its own items, so
 * they can run alone or in any order.
 */
#include "engine/Item.h"
#include "engine/ItemFields.h"
#include "engine/ItemRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QTest>

using namespace tamrel::engine;

namespace {

// A version 4 UUID: the third group starts with 4 and the fourth with a. The refused row "folderId
// version 1" uses the same id with only that 4 turned into a 1, so the version digit alone decides
// between the two.
const QString kV4 = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// The smallest edit the editor can send: the required fields only.
QJsonObject minimalLogin()
{
    // No kind, category, importance or needsReview here, so tests can rely on these being filled
    // with defaults, and adding a kind turns the same record into a card or bank. QString()
    // becomes an empty JSON string, not a JSON null, so these members count as present.
    return {{QStringLiteral("name"), QStringLiteral("Mail")},
            {QStringLiteral("username"), QStringLiteral("ann")},
            {QStringLiteral("password"), QStringLiteral("pw")},
            {QStringLiteral("url"), QString()},
            {QStringLiteral("notes"), QString()},
            {QStringLiteral("favorite"), false},
            {QStringLiteral("totpSecret"), QString()}};
}

// Takes base by value, so the caller's object stays as it was. A key that is already there is
// replaced, which means the second argument wins: with(blank, edit) is the edit laid over the
// blank.
QJsonObject with(QJsonObject base, const QJsonObject& changes)
{
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// Text that is not valid JSON, or whose top level is not an object, gives an empty object and no
// error, so a mistyped literal in a row shows up only as a failed comparison later.
QJsonObject parsed(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// Byte comparison works because QJsonObject keeps its members sorted by key and the compact form
// adds no white space. Expected texts must therefore list their members in key order.
QByteArray written(const Item& item)
{
    return QJsonDocument(item.toRecord()).toJson(QJsonDocument::Compact);
}

// Removing a key that is absent changes nothing, so a misspelled key would leave the record
// complete.
QJsonObject without(QJsonObject base, const QString& key)
{
    base.remove(key);
    return base;
}

// The save check on records, as the item panes' Items map to them.
ItemValidation validateRecord(const QJsonObject& edit, const std::optional<QJsonObject>& stored)
{
    // Without a stored record the edit is checked as a new item, and nothing can be carried over
    // from an older one. Both sides go through fromRecord first, so a value of the wrong JSON type
    // has to survive that step in some form for validateItem to refuse it.
    return validateItem(Item::fromRecord(edit), stored ? std::optional(Item::fromRecord(*stored)) : std::nullopt);
}

// A missing item becomes an empty object, so a comparison fails with a readable message instead of
// dereferencing an empty optional.
QJsonObject recordOf(const std::optional<Item>& item)
{
    return item ? item->toRecord() : QJsonObject();
}

} // namespace

// Qt Test calls the private slots through the meta-object and runs a test slot once per row of its
// _data slot. A failed QVERIFY or QCOMPARE returns from the slot, which is why a check that an
// optional has a value comes before the lines that dereference it.
class TestItemRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rejectsEdit_data()
    {
        QTest::addColumn<QJsonObject>("edit");
        QTest::addColumn<QString>("field"); // a null QString stands for a null field

        // The padding makes bigName 204 characters long, of which 201 remain after trimming. Its
        // counterpart among the accepted rows has 200 letters, so together the two rows fix the
        // limit from both sides.
        const QString name = QStringLiteral("name");
        const QString bigName = QStringLiteral("  ") + QString(201, u'a') + QStringLiteral(" ");
        // A no-break space and an ideographic space stand beside the plain space and tab: the name
        // must count as empty under Unicode white space too, not just ASCII.
        QTest::newRow("name only white space")
            << with(minimalLogin(), {{name, QStringLiteral(" \t\u00a0\u3000")}}) << name;
        QTest::newRow("name 201 after trimming") << with(minimalLogin(), {{name, bigName}}) << name;
        // A number is not converted to the text "5". It is refused, and the field is still named,
        // just as for a missing name.
        QTest::newRow("name a number") << with(minimalLogin(), {{name, 5}}) << name;
        QTest::newRow("name missing") << without(minimalLogin(), name) << name;
        QTest::newRow("password too long")
            << with(minimalLogin(), {{QStringLiteral("password"), QString(4097, u'x')}}) << QStringLiteral("password");
        // Both members are bad, and only the first is reported. By key order notes would come
        // before username, so this row also shows that the check follows the record's own field
        // order and not the sorted order of the JSON object.
        QTest::newRow("first problem in record order")
            << with(minimalLogin(), {{QStringLiteral("notes"), 1}, {QStringLiteral("username"), QString(513, u'u')}})
            << QStringLiteral("username");
        // Being unreadable as a date is not enough to be refused, since the accepted rows keep
        // "soon" for a card. This text stays nine characters long after normalising, as no shorter
        // form can be made from it.
        QTest::newRow("card expiry that does not normalise")
            << with(minimalLogin(), {{QStringLiteral("kind"), QStringLiteral("card")},
                                     {QStringLiteral("expiry"), QStringLiteral("next year")}})
            << QStringLiteral("expiry");
        // No kind is given, so this is a login. For a card the same nine characters would shrink
        // to "03/27" before the check; here they are measured as typed and refused.
        QTest::newRow("login expiry is not normalised")
            << with(minimalLogin(), {{QStringLiteral("expiry"), QStringLiteral("03 / 2027")}})
            << QStringLiteral("expiry");
        // From this row on the expected field is null: the edit is refused, but the result names
        // no field.
        QTest::newRow("folderId version 1")
            << with(minimalLogin(),
                    {{QStringLiteral("folderId"), QStringLiteral("0f8fad5b-d9cb-169f-a165-70867728950e")}})
            << QString();
        // The nil UUID has the right shape but no version digit 4, so it cannot be used to mean
        // "no folder".
        QTest::newRow("folderId nil") << with(minimalLogin(),
                                              {{QStringLiteral("folderId"),
                                                QStringLiteral("00000000-0000-0000-0000-000000000000")}})
                                      << QString();
        QTest::newRow("category capital")
            << with(minimalLogin(), {{QStringLiteral("category"), QStringLiteral("Login")}}) << QString();
        // Thirty-three lower-case letters, so only the length can be at fault; the row before
        // covers the characters.
        QTest::newRow("category 33 characters")
            << with(minimalLogin(), {{QStringLiteral("category"), QString(33, u'a')}}) << QString();
        QTest::newRow("unknown kind") << with(minimalLogin(), {{QStringLiteral("kind"), QStringLiteral("note")}})
                                      << QString();
        QTest::newRow("unknown importance")
            << with(minimalLogin(), {{QStringLiteral("importance"), QStringLiteral("urgent")}}) << QString();
        QTest::newRow("favorite missing") << without(minimalLogin(), QStringLiteral("favorite")) << QString();
        // Text is not converted to a flag. Leaving needsReview out is fine, as minimalLogin does,
        // but a value of the wrong type is refused, whereas favorite must be present.
        QTest::newRow("needsReview as text")
            << with(minimalLogin(), {{QStringLiteral("needsReview"), QStringLiteral("true")}}) << QString();
    }

    void rejectsEdit()
    {
        // QFETCH finds a column by the variable's name and type, so both must match the addColumn
        // call.
        QFETCH(QJsonObject, edit);
        QFETCH(QString, field);
        const ItemValidation result = validateRecord(edit, std::nullopt);
        QVERIFY(!result.ok);
        // The test is isNull and not isEmpty: a null text maps to std::nullopt, while an empty but
        // non-null one would be expected as an actual field name.
        QCOMPARE(result.field, field.isNull() ? std::nullopt : std::optional<QString>(field));
    }

    void acceptsAndNormalisesEdit_data()
    {
        QTest::addColumn<QJsonObject>("edit");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("expected");

        const QString name = QStringLiteral("name");
        const QString expiry = QStringLiteral("expiry");
        // Only the kind is changed, so this card has no category. The last row depends on that.
        const QJsonObject card = with(minimalLogin(), {{QStringLiteral("kind"), QStringLiteral("card")}});
        // QString::trimmed does not count U+FEFF as white space, so a name check built on it alone
        // would leave the leading mark in place and fail this row.
        QTest::newRow("name trimmed of Unicode space")
            << with(minimalLogin(), {{name, QStringLiteral("\ufeff Bank\u2003\n")}}) << name
            << QJsonValue(QStringLiteral("Bank"));
        // The raw text has 202 characters and still passes, because the limit of 200 applies after
        // trimming.
        QTest::newRow("name 200 once trimmed")
            << with(minimalLogin(), {{name, QStringLiteral(" ") + QString(200, u'a') + QStringLiteral(" ")}}) << name
            << QJsonValue(QString(200, u'a'));
        QTest::newRow("card expiry normalised")
            << with(card, {{expiry, QStringLiteral(" 3/2027 ")}}) << expiry << QJsonValue(QStringLiteral("03/27"));
        // Text that cannot be read as month and year is trimmed and otherwise kept, so a card may
        // hold a free remark here as long as it fits.
        QTest::newRow("card expiry of any text kept")
            << with(card, {{expiry, QStringLiteral(" soon ")}}) << expiry << QJsonValue(QStringLiteral("soon"));
        // The leading space and the one-digit month both stay: outside cards the expiry is neither
        // trimmed nor rewritten.
        QTest::newRow("login expiry untouched") << with(minimalLogin(), {{expiry, QStringLiteral(" 3/27")}}) << expiry
                                                << QJsonValue(QStringLiteral(" 3/27"));
        // Upper-case hex digits are accepted and come back in upper case; the check does not
        // rewrite the id.
        QTest::newRow("folderId version 4 upper case")
            << with(minimalLogin(), {{QStringLiteral("folderId"), kV4.toUpper()}}) << QStringLiteral("folderId")
            << QJsonValue(kV4.toUpper());
        QTest::newRow("category kept when it matches")
            << with(card, {{QStringLiteral("category"), QStringLiteral("travel-2")}}) << QStringLiteral("category")
            << QJsonValue(QStringLiteral("travel-2"));
        // The fallback is "login" even for a card. The category "finance" comes from blankItem for
        // that kind, not from the record check.
        QTest::newRow("missing category becomes login")
            << card << QStringLiteral("category") << QJsonValue(QStringLiteral("login"));
    }

    void acceptsAndNormalisesEdit()
    {
        QFETCH(QJsonObject, edit);
        QFETCH(QString, key);
        QFETCH(QJsonValue, expected);
        // Success has to leave the field empty as well as set ok, and the value is read from the
        // written record, so a row covers normalising and writing in one go.
        const ItemValidation result = validateRecord(edit, std::nullopt);
        QVERIFY(result.ok);
        QCOMPARE(result.field, std::nullopt);
        QCOMPARE(recordOf(result.data).value(key), expected);
    }

    void fillsEveryDefault()
    {
        const ItemValidation result = validateRecord(minimalLogin(), std::nullopt);
        QVERIFY(result.ok);
        // The argument order matters: the blank login supplies the fields the edit left out, and
        // the edit's own values go on top.
        QCOMPARE(recordOf(result.data), with(blankItem(ItemKind::Login).toRecord(), minimalLogin()));
    }

    void overlaysStoredRecord()
    {
        // Stands for a member this record does not know. It exists only in the stored record,
        // while scratch exists only in the edit, which lets the test tell the two sources apart.
        const QJsonObject future{{QStringLiteral("period"), 30}};
        const QJsonObject stored = with(minimalLogin(), {{QStringLiteral("name"), QStringLiteral("Old")},
                                                         {QStringLiteral("password"), QStringLiteral("old")},
                                                         {QStringLiteral("totpOptions"), future}});
        const QJsonObject edit = with(
            minimalLogin(), {{QStringLiteral("name"), QStringLiteral(" New ")}, {QStringLiteral("scratch"), true}});
        // Known fields come from the edit, with the name trimmed on the way. Unknown members
        // survive only from the stored side: totpOptions stays and scratch is dropped.
        const ItemValidation result = validateRecord(edit, stored);
        QVERIFY(result.ok);
        const QJsonObject data = recordOf(result.data);
        QCOMPARE(data.value(QStringLiteral("name")), QJsonValue(QStringLiteral("New")));
        QCOMPARE(data.value(QStringLiteral("password")), QJsonValue(QStringLiteral("pw")));
        QCOMPARE(data.value(QStringLiteral("totpOptions")), QJsonValue(future));
        QVERIFY(!data.contains(QStringLiteral("scratch")));
        // A failed edit leaves nothing to save, however good the stored record is.
        QVERIFY(!validateRecord(without(edit, QStringLiteral("favorite")), stored).data);
    }

    // The editor's input limits and the record check must agree, or typed text would fail on save.
    void recordLimitsMatchFieldTable()
    {
        // A bank: its expiry is not normalised, so every field can be filled freely.
        const QJsonObject bank = with(minimalLogin(), {{QStringLiteral("kind"), QStringLiteral("bank")}});
        // Each field is filled to exactly its limit and then one past it, and the second try must
        // name that very field. As a card, an expiry of sevens could shrink before the check, for
        // instance six of them to "77/77", and an overlong text would pass.
        for (const ItemField& field : itemFields()) {
            const QString key = field.key.toString();
            QVERIFY2(validateRecord(with(bank, {{key, QString(field.max, u'7')}}), std::nullopt).ok, qPrintable(key));
            const ItemValidation over = validateRecord(with(bank, {{key, QString(field.max + 1, u'7')}}), std::nullopt);
            QVERIFY2(!over.ok, qPrintable(key));
            QCOMPARE(over.field, std::optional<QString>(key));
        }
        // The category is not in the table although the record check limits its length, so the
        // loop above does not cover it; the 33-character row does.
        QCOMPARE(fieldSpec(u"category"), nullptr);
        // The constants repeat limits from the table, so a change to one of these four has to be
        // made in both places.
        QCOMPARE(kItemNameLimit, fieldSpec(u"name")->max);
        QCOMPARE(kItemUsernameLimit, fieldSpec(u"username")->max);
        QCOMPARE(kItemPasswordLimit, fieldSpec(u"password")->max);
        QCOMPARE(kItemUrlLimit, fieldSpec(u"url")->max);
    }

    void parseItemFiltersAndFills()
    {
        // Unlike a save, a parse has no stored record to draw on: the unknown scratch is dropped
        // and missing fields take the blank login's values. The local variable hides the helper
        // named parsed for the rest of this slot.
        const auto parsed = parseItem(with(minimalLogin(), {{QStringLiteral("scratch"), 1}}));
        QVERIFY(parsed);
        QCOMPARE(parsed->toRecord(), with(blankItem(ItemKind::Login).toRecord(), minimalLogin()));
        // An array is refused even though its one element is a good record; it is not unwrapped.
        QCOMPARE(parseItem(QJsonArray{minimalLogin()}), std::nullopt);
        QCOMPARE(parseItem(with(minimalLogin(), {{QStringLiteral("name"), QString()}})), std::nullopt);
    }

    // The stored text is written as the record writer writes it (members in key order), so what comes back
    // must be that text to the byte, also once a known field changed.
    void recordRoundTripKeepsUnknownFields_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("unknown");
        QTest::addColumn<bool>("keptOnSave"); // unknown to the record, not only unreadable
        const QByteArray known = R"("favorite":false,"name":"Mail","password":"pw","username":"ann")";
        QTest::newRow("no unknown field") << "{" + known + "}" << QStringList() << false;
        // The empty bankName is a known field, so it is not listed as unknown, yet it must be
        // written back because the stored text had it. Empty and left out are different states.
        QTest::newRow("unknown before known ones")
            << R"({"aaOption":[1,2],"bankName":"",)" + known + "}" << QStringList{QStringLiteral("aaOption")} << true;
        QTest::newRow("unknown after known ones")
            << "{" + known + R"(,"zzLast":"z"})" << QStringList{QStringLiteral("zzLast")} << true;
        // A JSON null is a value to keep: dropping it would change the bytes written back.
        QTest::newRow("unknown between known ones")
            << QByteArray(R"({"favorite":false,"mid":null,"name":"Mail","password":"pw","username":"ann"})")
            << QStringList{QStringLiteral("mid")} << true;
        QTest::newRow("unknown nested object")
            << QByteArray(
                   R"({"favorite":false,"name":"Mail","password":"pw","totpOptions":{"digits":8,"more":{"a":[true,{"b":"c"}]}},"username":"ann"})")
            << QStringList{QStringLiteral("totpOptions")} << true;
        // The names are known but the values cannot be read, so they sit in unknownFields to
        // survive a plain round trip. A save replaces them, because the checked edit brings
        // readable values for the same keys.
        QTest::newRow("known fields this client cannot read")
            << QByteArray(R"({"favorite":"odd","importance":"urgent","kind":"boat","name":"Mail","password":"pw"})")
            << QStringList{QStringLiteral("favorite"), QStringLiteral("importance"), QStringLiteral("kind")} << false;
    }

    void recordRoundTripKeepsUnknownFields()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, unknown);
        QFETCH(bool, keptOnSave);
        Item item = Item::fromRecord(parsed(stored));
        QStringList kept;
        // The list is compared with its order, so the rows must name their unknown keys in the
        // order the item holds them, which for the last row is key order.
        for (const auto& [key, value] : item.unknownFields)
            kept.append(key);
        QCOMPARE(kept, unknown);
        QCOMPARE(written(item), stored);
        QCOMPARE(Item::fromRecord(item.toRecord()), item);

        // The replaced text occurs once in each stored row, so the comparison proves that changing
        // one field alters that member and not a byte elsewhere.
        item.password = QStringLiteral("new");
        QByteArray edited = stored;
        edited.replace(R"("password":"pw")", R"("password":"new")");
        QCOMPARE(written(item), edited);
        // The editor's save overlays the checked fields on the stored item: the unknown members stay as they were.
        Item edit = blankItem(ItemKind::Login);
        // A blank item is refused for its empty name alone, so a name is enough to make this edit
        // pass.
        edit.name = QStringLiteral("Mail");
        const ItemValidation saved = validateItem(edit, item);
        QVERIFY(saved.ok);
        // Either the whole set of unknown members is carried over or none of it; the decltype
        // expression is just an empty container of the same type.
        QCOMPARE(saved.data->unknownFields, keptOnSave ? item.unknownFields : decltype(item.unknownFields)());
    }

    // A word of a newer client reads as the default, is written back as it was, and keeps the item out of the
    // record check; giving the field a value of this client's replaces it.
    void recordOfUnknownWord_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("word");
        QTest::addColumn<QJsonValue>("known");
        QTest::newRow("kind") << QStringLiteral("kind") << QJsonValue(QStringLiteral("note"))
                              << QJsonValue(QStringLiteral("card"));
        QTest::newRow("kind not text") << QStringLiteral("kind") << QJsonValue(3) << QJsonValue(QStringLiteral("bank"));
        // Words are matched with their case: "Card" is as unknown as "note".
        QTest::newRow("kind in capitals")
            << QStringLiteral("kind") << QJsonValue(QStringLiteral("Card")) << QJsonValue(QStringLiteral("card"));
        QTest::newRow("importance") << QStringLiteral("importance") << QJsonValue(QStringLiteral("urgent"))
                                    << QJsonValue(QStringLiteral("very_important"));
    }

    void recordOfUnknownWord()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, word);
        QFETCH(QJsonValue, known);
        // minimalLogin has neither kind nor importance, so the stored record gains exactly one
        // member, the unreadable one.
        const QJsonObject stored = with(minimalLogin(), {{key, word}});
        Item item = Item::fromRecord(stored);
        QCOMPARE(item.kind, ItemKind::Login);
        QCOMPARE(item.importance, Importance::Normal);
        // The typed member shows the default while fieldValue returns the stored word. Code that
        // reads item.kind alone cannot tell a real login from an unreadable kind.
        QCOMPARE(item.fieldValue(key), word);
        QCOMPARE(item.toRecord(), stored);
        QCOMPARE(parseItem(item), std::nullopt);

        // Setting a readable value must also clear the entry in unknownFields; otherwise one key
        // would have two values, and the item would still be refused by parseItem.
        item.setField(key, known);
        QCOMPARE(item.fieldValue(key), known);
        QVERIFY(item.unknownFields.isEmpty());
        QCOMPARE(item.toRecord(), with(stored, {{key, known}}));
        QVERIFY(parseItem(item));
    }

    void fieldsLeftOutReadAsDefaults()
    {
        Item item = Item::fromRecord({{QStringLiteral("name"), QStringLiteral("Mail")}});
        QCOMPARE(item.category, QStringLiteral("login"));
        QCOMPARE(item.kind, ItemKind::Login);
        QCOMPARE(item.importance, Importance::Normal);
        QVERIFY(!item.favorite && !item.needsReview);
        QVERIFY(item.holder.isEmpty() && item.username.isEmpty());
        // The typed member is an empty string, but by key the field is undefined: that is how an
        // absent field differs from one stored as empty.
        QVERIFY(item.fieldValue(u"holder").isUndefined());
        // Defaults filled in while reading are not written out, so reading and writing a short
        // record does not make it grow.
        QCOMPARE(item.toRecord(), (QJsonObject{{QStringLiteral("name"), QStringLiteral("Mail")}}));

        // A left-out field joins the record once it is given a value, also its default when set by key.
        item.bankName = QStringLiteral("Nord");
        // false is already the default, so the value does not change; what changes is that the
        // field now counts as present and is written.
        item.setField(QStringLiteral("favorite"), false);
        item.setField(QStringLiteral("scratch"), 1);
        QCOMPARE(item.toRecord(), (QJsonObject{{QStringLiteral("name"), QStringLiteral("Mail")},
                                               {QStringLiteral("bankName"), QStringLiteral("Nord")},
                                               {QStringLiteral("favorite"), false},
                                               {QStringLiteral("scratch"), 1}}));
        // Undefined removes an unknown member altogether, where a JSON null would be kept as a
        // value.
        item.setField(QStringLiteral("scratch"), QJsonValue(QJsonValue::Undefined));
        QVERIFY(item.unknownFields.isEmpty());

        // The record check fills what was left out; a default Item is that whole record.
        const std::optional<Item> checked = parseItem(with(minimalLogin(), {{QStringLiteral("kind"), u"card"_qs}}));
        QVERIFY(checked);
        QCOMPARE(checked->category, QStringLiteral("login"));
        // Only the sizes are compared, since the values differ: the filled card must have as many
        // members as a default Item, which writes its full set of fields, unlike an Item read from
        // a short record.
        QCOMPARE(checked->toRecord().size(), Item().toRecord().size());
        QCOMPARE(Item().toRecord(), blankItem(ItemKind::Login).toRecord());
    }

    void normalizesExpiry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The year keeps its last two digits and a one-digit month gains a zero, so "3/2027"
        // becomes "03/27".
        QTest::newRow("month one digit, long year") << QStringLiteral("3/2027") << QStringLiteral("03/27");
        QTest::newRow("four digits") << QStringLiteral("1225") << QStringLiteral("12/25");
        QTest::newRow("spaced slash") << QStringLiteral("12 / 2030") << QStringLiteral("12/30");
        QTest::newRow("short") << QStringLiteral("1/25") << QStringLiteral("01/25");
        QTest::newRow("month not range-checked") << QStringLiteral("13-2025") << QStringLiteral("13/25");
        QTest::newRow("dot, trimmed") << QStringLiteral("\t12.25 ") << QStringLiteral("12/25");
        QTest::newRow("space only") << QStringLiteral("12 25") << QStringLiteral("12/25");
        QTest::newRow("Unicode space") << QStringLiteral("12\u00a0/\u200925") << QStringLiteral("12/25");
        // Without a separator the digit count decides the split. Three digits are 1 + 23, four are
        // 12 + 25, five are 1 + 2025 and six are 12 + 2025, the long years again cut to two
        // digits.
        QTest::newRow("three digits") << QStringLiteral("123") << QStringLiteral("01/23");
        QTest::newRow("five digits") << QStringLiteral("12025") << QStringLiteral("01/25");
        QTest::newRow("six digits") << QStringLiteral("122025") << QStringLiteral("12/25");
        QTest::newRow("words") << QStringLiteral(" next year ") << QStringLiteral("next year");
        QTest::newRow("empty") << QStringLiteral(" \u3000 ") << QString();
        // From here on the texts do not fit one month, one separator and a year of two or four
        // digits, so they come back unchanged instead of being guessed at.
        QTest::newRow("three-digit year") << QStringLiteral("12/025") << QStringLiteral("12/025");
        QTest::newRow("three-digit month") << QStringLiteral("123/25") << QStringLiteral("123/25");
        QTest::newRow("two separators") << QStringLiteral("12//25") << QStringLiteral("12//25");
        QTest::newRow("day month year") << QStringLiteral("1/2/25") << QStringLiteral("1/2/25");
        QTest::newRow("seven digits") << QStringLiteral("1202025") << QStringLiteral("1202025");
        // QChar::isDigit accepts these digits, so a version built on it would rewrite the text;
        // only ASCII digits may count.
        QTest::newRow("Arabic-Indic digits")
            << QStringLiteral("\u0661\u0662/\u0662\u0665") << QStringLiteral("\u0661\u0662/\u0662\u0665");
    }

    void normalizesExpiry()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Null and empty QStrings compare equal, so the "empty" row does not tell which of the two
        // is returned.
        QCOMPARE(normalizeExpiry(text), expected);
    }

    void blankItemPerKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expectedKind");
        QTest::addColumn<QString>("category");
        QTest::newRow("login") << QStringLiteral("login") << QStringLiteral("login") << QStringLiteral("login");
        QTest::newRow("card") << QStringLiteral("card") << QStringLiteral("card") << QStringLiteral("finance");
        QTest::newRow("bank") << QStringLiteral("bank") << QStringLiteral("bank") << QStringLiteral("finance");
        QTest::newRow("unknown kind") << QStringLiteral("note") << QStringLiteral("login") << QStringLiteral("login");
    }

    void blankItemPerKind()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expectedKind);
        QFETCH(QString, category);
        // The fallback to a login is made here and not in parseItemKind, which returns no value
        // for "note"; that is why the last row expects the kind "login".
        const QJsonObject blank = blankItem(parseItemKind(kind).value_or(ItemKind::Login)).toRecord();
        QCOMPARE(blank.value(QStringLiteral("kind")).toString(), expectedKind);
        QCOMPARE(blank.value(QStringLiteral("category")).toString(), category);
        QCOMPARE(blank.value(QStringLiteral("importance")).toString(), QStringLiteral("normal"));
        QCOMPARE(blank.value(QStringLiteral("favorite")), QJsonValue(false));
        QCOMPARE(blank.value(QStringLiteral("needsReview")), QJsonValue(false));
        const QStringList flags{QStringLiteral("kind"), QStringLiteral("category"), QStringLiteral("importance")};
        // Text members other than these three must start out empty. Members that are not text,
        // such as the two flags compared above, are skipped.
        for (auto it = blank.constBegin(); it != blank.constEnd(); ++it) {
            if (it.value().isString() && !flags.contains(it.key()))
                QVERIFY2(it.value().toString().isEmpty(), qPrintable(it.key()));
        }
        // Carries exactly the record's fields, so a parse adds and drops nothing; only the empty name fails.
        QCOMPARE(recordOf(parseItem(with(blank, {{QStringLiteral("name"), QStringLiteral("x")}}))),
                 with(blank, {{QStringLiteral("name"), QStringLiteral("x")}}));
    }

    void fieldListsPerKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("keys");
        // The order counts as well as the content, because the lists are compared element by
        // element. totpSecret is not among a login's fields here, although minimalLogin carries
        // it.
        QTest::newRow("login") << QStringLiteral("login")
                               << QStringList{QStringLiteral("name"), QStringLiteral("username"),
                                              QStringLiteral("password"), QStringLiteral("url"),
                                              QStringLiteral("notes")};
        QTest::newRow("card") << QStringLiteral("card")
                              << QStringList{QStringLiteral("name"),     QStringLiteral("holder"),
                                             QStringLiteral("number"),   QStringLiteral("expiry"),
                                             QStringLiteral("cvv"),      QStringLiteral("pin"),
                                             QStringLiteral("bankName"), QStringLiteral("notes")};
        QTest::newRow("bank") << QStringLiteral("bank")
                              << QStringList{QStringLiteral("name"),     QStringLiteral("holder"),
                                             QStringLiteral("bankName"), QStringLiteral("number"),
                                             QStringLiteral("iban"),     QStringLiteral("swift"),
                                             QStringLiteral("pin"),      QStringLiteral("notes")};
        QTest::newRow("unknown") << QStringLiteral("note") << QStringList();
    }

    void fieldListsPerKind()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, keys);
        QStringList actual;
        // A kind that does not parse skips the loop and leaves the list empty, which is what the
        // "unknown" row expects.
        if (const std::optional<ItemKind> known = parseItemKind(kind))
            for (const ItemField& field : fieldsForKind(*known))
                actual.append(field.key.toString());
        QCOMPARE(actual, keys);
    }
};

// Provides main with a QCoreApplication, so the test needs no display. The moc output is included
// below because a Q_OBJECT class defined in a .cpp file needs its meta-object code compiled in the
// same unit.
QTEST_GUILESS_MAIN(TestItemRecord)
#include "TestItemRecord.moc"
