/*
 * Checks how opened vault items, given as JSON, become the engine's summaries, details and login
 * views. A slot with a _data partner runs once for each row of that partner's table and fetches
 * the columns by name. Where a row holds JSON text, json() parses it, and an item that must be
 * refused shows up as an empty optional. The same record can pass one builder and fail another: a
 * text "favorite" stops a summary but not a detail. The tests share constants but no changing
 * state.
 */
#include "engine/ItemViews.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTest>

using namespace tamrel::engine;
using namespace Qt::StringLiterals;

namespace {

// The brackets let one function read any JSON value. QJsonDocument holds an array or an object at
// its top level, so a bare null or "X" is parsed as the one element of an array and taken out
// again. Empty or malformed text gives an undefined value, for which isNull() is false, so a row
// that expects no summary has to spell out null.
QJsonValue json(const QByteArray& text)
{
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

// The capitals matter: a summary is expected to return this id unchanged, while a detail is
// expected to return it in lower case.
const QString kId = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
const QString kUpdatedAt = QStringLiteral("2025-03-01T10:00:00.000Z");

} // namespace

class TestItemViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void summarises_data()
    {
        // The names and types of these columns must agree with the QFETCH lines in summarises(),
        // which look them up at run time.
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QByteArray>("shared");   // "" for an own item, else {"collectionName", "editable"}
        QTest::addColumn<QByteArray>("expected"); // the summary's fields to compare, or null for none

        // A login takes its subtitle from the username. The number and bank name in the record
        // leave no trace, so last4 is empty. The id, version and updatedAt do not come from the
        // record but from the arguments that summarises() passes.
        QTest::newRow("own login")
            << QByteArray(R"({"name":"Mail","username":"ann","url":"mail.example",)"
                          R"("number":"4111","bankName":"B","favorite":true,"importance":"sensitive","icon":"mail",)"
                          R"("folderId":"5d1b8c1e-2f4a-4c3b-9d8e-7f6a5b4c3d2e","needsReview":true,"kind":"login"})")
            << QByteArray()
            << QByteArray(
                   R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"Mail",)"
                   R"("kind":"login","subtitle":"ann","last4":"","url":"mail.example","favorite":true,)"
                   R"("importance":"sensitive","folderId":"5d1b8c1e-2f4a-4c3b-9d8e-7f6a5b4c3d2e","icon":"mail",)"
                   R"("editable":true,"vault":null,"version":7,"updatedAt":"2025-03-01T10:00:00.000Z","needsReview":true})");
        // A missing field takes its default, which is not the same as a field of the wrong type:
        // that refuses the whole record in later rows.
        QTest::newRow("bare record defaults to a login")
            << QByteArray(R"({"name":"X"})") << QByteArray()
            << QByteArray(R"({"kind":"login","subtitle":"","last4":"","url":"","favorite":false,)"
                          R"("importance":"normal","folderId":"","icon":"","needsReview":false})");
        // For a card the subtitle is the bank name, not the username, and the url is left empty
        // even though the record has one.
        QTest::newRow("card number spaced and hyphenated")
            << QByteArray(R"({"name":"Visa","kind":"card","number":"4111 1111-1111 1111","bankName":"Bank",)"
                          R"("username":"ann","url":"x.example"})")
            << QByteArray() << QByteArray(R"({"kind":"card","subtitle":"Bank","last4":"1111","url":""})");
        // With fewer than four digits last4 is all of them, here "12".
        QTest::newRow("bank short number, no bank name")
            << QByteArray(R"({"name":"Savings","kind":"bank","number":"12"})") << QByteArray()
            << QByteArray(R"({"subtitle":"","last4":"12"})");
        QTest::newRow("card number with Unicode space")
            << QByteArray(R"({"name":"Visa","kind":"card","number":"12 34\u2007567-\u00a08\ufeff"})") << QByteArray()
            << QByteArray(R"({"last4":"5678"})");
        // The record's own needsReview and folderId are dropped for a shared item, though both are
        // set here. The vault name and editable come from the shared column.
        QTest::newRow("shared read-only item")
            << QByteArray(R"({"name":"Wifi","needsReview":true,"folderId":"5d1b8c1e-2f4a-4c3b-9d8e-7f6a5b4c3d2e"})")
            << QByteArray(R"({"collectionName":"Team","editable":false})")
            << QByteArray(R"({"needsReview":false,"folderId":"","vault":"Team","editable":false})");
        QTest::newRow("shared editable item")
            << QByteArray(R"({"name":"Wifi"})") << QByteArray(R"({"collectionName":"Team","editable":true})")
            << QByteArray(R"({"vault":"Team","editable":true})");
        QTest::newRow("needsReview only when exactly true") << QByteArray(R"({"name":"X","needsReview":false})")
                                                            << QByteArray() << QByteArray(R"({"needsReview":false})");
        QTest::newRow("unknown fields of any type ignored") << QByteArray(R"({"name":"X","password":5,"totp":{"a":1}})")
                                                            << QByteArray() << QByteArray(R"({"name":"X"})");
        // This row and the ones below expect null: a bad field must give no summary at all, not a
        // summary with that field defaulted.
        QTest::newRow("list") << QByteArray(R"([{"name":"X"}])") << QByteArray() << QByteArray("null");
        QTest::newRow("numeric name") << QByteArray(R"({"name":5})") << QByteArray() << QByteArray("null");
        QTest::newRow("no name") << QByteArray(R"({"username":"a"})") << QByteArray() << QByteArray("null");
        QTest::newRow("unknown kind") << QByteArray(R"({"name":"X","kind":"note"})") << QByteArray()
                                      << QByteArray("null");
        QTest::newRow("unknown importance")
            << QByteArray(R"({"name":"X","importance":"high"})") << QByteArray() << QByteArray("null");
        QTest::newRow("favorite as text")
            << QByteArray(R"({"name":"X","favorite":"true"})") << QByteArray() << QByteArray("null");
        QTest::newRow("number not text") << QByteArray(R"({"name":"X","kind":"card","number":4111})") << QByteArray()
                                         << QByteArray("null");
        // An explicit null is a wrong type, not a missing field, so the empty default does not
        // apply.
        QTest::newRow("folderId null") << QByteArray(R"({"name":"X","folderId":null})") << QByteArray()
                                       << QByteArray("null");
        // Every field the list reads is checked, also one this kind does not show.
        QTest::newRow("a login's bank name not text")
            << QByteArray(R"({"name":"X","bankName":["B"]})") << QByteArray() << QByteArray("null");
        QTest::newRow("a card's username not text")
            << QByteArray(R"({"name":"X","kind":"card","username":1})") << QByteArray() << QByteArray("null");
        // The number 1 is not read as true; a boolean field has to hold a JSON boolean.
        QTest::newRow("needsReview as a number")
            << QByteArray(R"({"name":"X","needsReview":1})") << QByteArray() << QByteArray("null");
        QTest::newRow("icon null") << QByteArray(R"({"name":"X","icon":null})") << QByteArray() << QByteArray("null");
        QTest::newRow("kind of the wrong case")
            << QByteArray(R"({"name":"X","kind":"Card"})") << QByteArray() << QByteArray("null");
    }

    void summarises()
    {
        QFETCH(QByteArray, item);
        QFETCH(QByteArray, shared);
        QFETCH(QByteArray, expected);
        std::optional<SharedOrigin> origin;
        // An empty column leaves origin unset, which is how the builder is told that the item is
        // the user's own.
        if (!shared.isEmpty()) {
            const QJsonObject fields = json(shared).toObject();
            origin = SharedOrigin{fields.value(QStringLiteral("collectionName")).toString(),
                                  fields.value(QStringLiteral("editable")).toBool()};
        }
        const std::optional<ItemSummary> summary = buildItemSummary(json(item), kId, 7, kUpdatedAt, origin);
        const QJsonValue want = json(expected);
        if (want.isNull()) {
            QVERIFY(!summary);
            return;
        }
        QVERIFY(summary);
        const QJsonObject actual = summary->toJson();
        const QJsonObject wanted = want.toObject();
        // The loop runs over the expected keys, so a row lists just the fields it is about, and
        // further fields in the summary are not compared.
        for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it)
            QCOMPARE(actual.value(it.key()), it.value());
    }

    // The list is folded once; a search must still find exactly what a case-insensitive contains finds.
    void searchMatchesAsCaseInsensitiveContains_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("needle");
        QTest::newRow("ascii") << u"My Bank"_s << u"amal"_s << u"BANK"_s;
        QTest::newRow("in the subtitle") << u"Mail"_s << u"Amal@Example"_s << u"amal@e"_s;
        // Joined without a separator the two fields would read "Mailamal", which contains "ilam".
        // Folded text that is stored in one string must keep them apart.
        QTest::newRow("not across fields") << u"Mail"_s << u"amal"_s << u"ilam"_s;
        // Folding has to map one letter to one letter. Turning the sharp s into "ss" would find
        // this needle, while QString::contains does not.
        QTest::newRow("sharp s is not ss") << u"Straße"_s << QString() << u"STRASSE"_s;
        QTest::newRow("final sigma") << u"ΟΔΟΣ"_s << QString() << u"οδος"_s;
        QTest::newRow("dotted capital I") << u"İstanbul"_s << QString() << u"istanbul"_s;
        // Each of these letters takes two UTF-16 units, so folding unit by unit would miss the
        // match.
        QTest::newRow("outside the basic plane") << u"𐐀x"_s << QString() << u"𐐨X"_s;
        QTest::newRow("arabic") << u"بنك الأمل"_s << QString() << u"الأمل"_s;
        QTest::newRow("no match") << u"Bank"_s << u"amal"_s << u"mail"_s;
        // Found from the needle's first unit: false starts, the start, the end, and no room left.
        QTest::newRow("first unit seen before the match") << u"1 account 12"_s << QString() << u"nt 12"_s;
        QTest::newRow("at the very start") << u"12 Mail"_s << QString() << u"12 m"_s;
        QTest::newRow("ends the name") << u"Mail 7"_s << QString() << u"l 7"_s;
        // The "b" is at index 1 of 3, which leaves two units for a needle of three. The search
        // must stop there and not read past the end.
        QTest::newRow("first unit too close to the end") << u"ab1"_s << QString() << u"b1c"_s;
        // The try at index 0 fails on its third unit, "a" against "b". The next try has to start
        // at index 1, not after the units already compared, or the match is lost.
        QTest::newRow("repeated units") << u"aaab"_s << QString() << u"aab"_s;
        QTest::newRow("needle longer than the text") << u"ab"_s << QString() << u"abc"_s;
        QTest::newRow("whole text") << u"Mail"_s << QString() << u"mail"_s;
    }

    // The expected result is computed with QString::contains on the unfolded text, so a row gives
    // no answer of its own and any difference between the two ways of searching fails.
    void searchMatchesAsCaseInsensitiveContains()
    {
        QFETCH(QString, name);
        QFETCH(QString, subtitle);
        QFETCH(QString, needle);
        // Without a kind the item is a login, so the username becomes the subtitle. The url is not
        // part of the expected result, and no needle in the table occurs in it.
        const QJsonObject item{{u"name"_s, name}, {u"username"_s, subtitle}, {u"url"_s, u"https://example.com"_s}};
        const std::optional<ItemSummary> summary = buildItemSummary(item, u"id"_s, 1, QString(), std::nullopt);
        QVERIFY(summary);
        const bool expected =
            name.contains(needle, Qt::CaseInsensitive) || subtitle.contains(needle, Qt::CaseInsensitive);
        QCOMPARE(summary->matchesSearch(foldForSearch(needle)), expected);
    }

    void detailKeepsWholeItem()
    {
        // The text in "favorite" would stop a summary, yet the detail must accept the record and
        // carry it along with the nested unknown field.
        const QJsonValue opened = json(R"({"name":"Mail","kind":"login","future":{"x":[1,2]},"favorite":"odd"})");
        const std::optional<ItemDetail> own = buildItemDetail(opened, kId, 3, std::nullopt);
        QVERIFY(own);
        // The opened object is put back whole under "data", so a field that was dropped or
        // normalised would show. Comparing QJsonObjects makes the order of the keys irrelevant.
        QCOMPARE(own->toJson(),
                 json(QByteArray(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","data":)") +
                      QJsonDocument(opened.toObject()).toJson() + R"(,"version":3,"vault":null,"editable":true})")
                     .toObject());

        const std::optional<ItemDetail> shared =
            buildItemDetail(opened, kId, 4, SharedOrigin{QStringLiteral("Team"), false});
        QVERIFY(shared);
        QCOMPARE(shared->vault, std::optional<QString>(QStringLiteral("Team")));
        QVERIFY(!shared->editable);
    }

    void recognisesOpenedItems_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("item");
        // The name has to be text but may be empty.
        QTest::newRow("record with text name") << QByteArray(R"({"name":""})") << true;
        QTest::newRow("list") << QByteArray(R"([{"name":"X"}])") << false;
        QTest::newRow("numeric name") << QByteArray(R"({"name":1})") << false;
        QTest::newRow("no name") << QByteArray(R"({"title":"X"})") << false;
        QTest::newRow("text") << QByteArray(R"("X")") << false;
        QTest::newRow("null") << QByteArray("null") << false;
    }

    void recognisesOpenedItems()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, item);
        QCOMPARE(isOpenedItem(json(value)), item);
        // Both functions must give the same verdict: a value that isOpenedItem() refuses must not
        // yield a detail, and one that it accepts must.
        QCOMPARE(buildItemDetail(json(value), kId, 1, std::nullopt).has_value(), item);
    }

    void readsLoginView_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<bool>("favorite");
        // The braces are left out so that a row can append further fields before closing the
        // object.
        const QByteArray base = R"("name":"Mail","username":"ann","password":"pw","url":"mail.example")";
        QTest::newRow("without kind") << "{" + base + "}" << true << false;
        // The number in "notes" does no harm, because a login view does not check fields outside
        // the ones it returns and the kind.
        QTest::newRow("login favourite") << "{" + base + R"(,"kind":"login","favorite":true,"notes":5})" << true
                                         << true;
        QTest::newRow("card") << "{" + base + R"(,"kind":"card"})" << false << false;
        QTest::newRow("bank") << "{" + base + R"(,"kind":"bank"})" << false << false;
        // A missing kind counts as a login, but a kind of null does not.
        QTest::newRow("kind not text") << "{" + base + R"(,"kind":null})" << false << false;
        QTest::newRow("favorite as text") << "{" + base + R"(,"favorite":"yes"})" << false << false;
        QTest::newRow("url missing") << QByteArray(R"({"name":"Mail","username":"ann","password":"pw"})") << false
                                     << false;
        // Empty text passes for a username or url, so the null password is what refuses this
        // record.
        QTest::newRow("password null") << QByteArray(R"({"name":"M","username":"","password":null,"url":""})") << false
                                       << false;
        QTest::newRow("list") << "[{" + base + "}]" << false << false;
    }

    void readsLoginView()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, matches);
        QFETCH(bool, favorite);
        const std::optional<LoginView> login = asLoginView(json(value));
        QCOMPARE(login.has_value(), matches);
        // A refused row has been fully checked by now, and reading through the empty optional
        // below would be undefined behaviour.
        if (!login)
            return;
        QCOMPARE(login->name, QStringLiteral("Mail"));
        QCOMPARE(login->username, QStringLiteral("ann"));
        QCOMPARE(login->password, QStringLiteral("pw"));
        QCOMPARE(login->url, QStringLiteral("mail.example"));
        QCOMPARE(login->favorite, favorite);
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. As the Q_OBJECT class is
// defined in a .cpp, its moc output is included below, after the class.
QTEST_GUILESS_MAIN(TestItemViews)
#include "TestItemViews.moc"
