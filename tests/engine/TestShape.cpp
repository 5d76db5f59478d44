/*
 * Checks how Shape validates JSON and how OrderedJsonObject writes it. A shape is built from
 * smaller shapes; accepts answers yes or no, while check also returns the value with unknown
 * fields dropped and defaults filled, whether it had to be rebuilt, and the first field that
 * failed. Most inputs are written as JSON text and parsed by a helper, so that a row controls the
 * exact type and escapes of its value. The last test compares output bytes, because member order
 * is what it is about.
 */
#include "engine/OrderedJsonObject.h"
#include "engine/Shape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tamrel::engine;

namespace {

// Wraps the text in an array and takes the element out again, so that a bare number, string or
// literal can be parsed too. Text that is not valid JSON gives an undefined value, because the
// parsed array is then empty.
QJsonValue json(const char* text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    return document.array().at(0);
}

} // namespace

class TestShape : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checksScalars_data()
    {
        QTest::addColumn<QString>("shape");
        // The column holds JSON source, so the inner quotes count: 1 is a number, while "1" in
        // quotes is a string.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("integer") << "integer" << QByteArray("42") << true;
        // This is 2^53 - 1, the top of the range in which a double holds each integer exactly. The
        // next row, 2^53, is already refused.
        QTest::newRow("integer max safe") << "integer" << QByteArray("9007199254740991") << true;
        QTest::newRow("integer beyond safe") << "integer" << QByteArray("9007199254740992") << false;
        QTest::newRow("integer negative max") << "integer" << QByteArray("-9007199254740991") << true;
        QTest::newRow("integer fraction") << "integer" << QByteArray("1.5") << false;
        QTest::newRow("integer as text") << "integer" << QByteArray("\"1\"") << false;
        // One character outside the basic plane takes two UTF-16 units. Length is counted in
        // units, so it just fits a limit of 2.
        QTest::newRow("string astral counts two") << "string2" << QByteArray("\"\\ud83d\\udd11\"") << true;
        QTest::newRow("string three units") << "string2" << QByteArray("\"abc\"") << false;
        // The version is the first digit of the third group, 1 here. Upper-case hex digits are
        // accepted.
        QTest::newRow("uuid v1 upper") << "uuid" << QByteArray("\"0F8FAD5B-D9CB-169F-A165-70867728950E\"") << true;
        QTest::newRow("uuid nil") << "uuid" << QByteArray("\"00000000-0000-0000-0000-000000000000\"") << true;
        // The all-f value is a special case accepted in lower case only, as the next row shows,
        // although ordinary UUIDs may use either case.
        QTest::newRow("uuid max lower") << "uuid" << QByteArray("\"ffffffff-ffff-ffff-ffff-ffffffffffff\"") << true;
        QTest::newRow("uuid max upper") << "uuid" << QByteArray("\"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF\"") << false;
        QTest::newRow("uuid version 9") << "uuid" << QByteArray("\"0f8fad5b-d9cb-969f-a165-70867728950e\"") << false;
        // Only version digit 4 passes here, and the A that opens the fourth group may be upper
        // case. The nil UUID, accepted by the plain shape, is refused by this one.
        QTest::newRow("uuidV4 v4") << "uuidV4" << QByteArray("\"0f8fad5b-d9cb-469f-A165-70867728950e\"") << true;
        QTest::newRow("uuidV4 v1") << "uuidV4" << QByteArray("\"0f8fad5b-d9cb-169f-a165-70867728950e\"") << false;
        QTest::newRow("uuidV4 nil") << "uuidV4" << QByteArray("\"00000000-0000-0000-0000-000000000000\"") << false;
        // Two padding characters are the most that base64 can need; a third would leave a single
        // character, six bits, which is less than a byte.
        QTest::newRow("base64 padded") << "base64" << QByteArray("\"QQ==\"") << true;
        QTest::newRow("base64 three pads") << "base64" << QByteArray("\"Q===\"") << false;
        QTest::newRow("base64 url-safe") << "base64" << QByteArray("\"-_==\"") << false;
        QTest::newRow("base64 empty") << "base64" << QByteArray("\"\"") << true;
        // U+0141 would pass a table looked up by its low byte alone ('A').
        QTest::newRow("base64 beyond ASCII") << "base64" << QByteArray("\"QUF\xc5\x81\"") << false;
        QTest::newRow("literal true") << "true" << QByteArray("true") << true;
        // A literal compares the type as well as the value, so the number 1 does not pass for
        // true.
        QTest::newRow("literal true vs 1") << "true" << QByteArray("1") << false;
        QTest::newRow("category pattern") << "category" << QByteArray("\"finance-2\"") << true;
        QTest::newRow("category capital") << "category" << QByteArray("\"Login\"") << false;
        // A trailing newline would slip through a pattern ended by a plain $, which also matches
        // just before a final newline. The whole text has to match.
        QTest::newRow("category newline") << "category" << QByteArray("\"login\\n\"") << false;
    }

    void checksScalars()
    {
        QFETCH(QString, shape);
        QFETCH(QByteArray, value);
        QFETCH(bool, accepted);
        // A new row needs its shape name in this table, because the lookup result is dereferenced
        // directly.
        const QHash<QString, Shape> shapes{
            {QStringLiteral("integer"), Shape::integer()},
            {QStringLiteral("string2"), Shape::string(0, 2)},
            {QStringLiteral("uuid"), Shape::uuid()},
            {QStringLiteral("uuidV4"), Shape::uuidV4()},
            {QStringLiteral("base64"), Shape::base64()},
            {QStringLiteral("true"), Shape::literal(true)},
            {QStringLiteral("category"), Shape::matching(QStringLiteral("[a-z0-9-]{1,32}"))}};
        QCOMPARE(shapes.constFind(shape)->accepts(json(value.constData())), accepted);
    }

    void base64LengthLimits()
    {
        // The default limit of 1000000 is inclusive. One character more is refused for its length
        // alone, since the alphabet test below shows that a length need not be a multiple of four.
        QVERIFY(Shape::base64().accepts(QString(1000000, u'A')));
        QVERIFY(!Shape::base64().accepts(QString(1000001, u'A')));
        // With 44 as the second argument, 43 letters and one pad pass and 40 letters fail, so
        // padding counts towards the length.
        QVERIFY(Shape::base64(1000000, 44).accepts(QString(43, u'A') + u'='));
        QVERIFY(!Shape::base64(1000000, 44).accepts(QString(40, u'A')));
    }

    // Every unit, at the start, middle and end of a block of sixteen and in the tail after the blocks, against
    // the alphabet written out. Includes units whose low byte, or whose value with the case bit set, is a letter.
    void base64AlphabetAtEveryPosition()
    {
        const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
        QList<char16_t> units;
        for (char16_t unit = 0; unit < 0x200; ++unit)
            units.append(unit);
        // The values from 0x8041 on are negative when read as signed 16-bit numbers, so a range
        // check that compares signed units would be caught too.
        for (const int unit : {0x0141, 0x2041, 0x7f61, 0x8041, 0x8061, 0xd800, 0xff21, 0xffff})
            units.append(char16_t(unit));
        const Shape shape = Shape::base64();
        // In a text of 35 units, 0 to 15 and 16 to 31 are the blocks and 32 to 34 the tail. The
        // last index, 34, is not listed: '=' is among the units and can be valid padding there,
        // while the alphabet above does not contain it.
        for (const qsizetype position : {0, 7, 8, 15, 16, 31, 32, 33}) {
            for (const char16_t unit : units) {
                QString text(35, u'A');
                text[position] = QChar(unit);
                const bool expected = alphabet.contains(QChar(unit));
                // Compared by hand so that a failure names the unit in hex and its position, out
                // of more than four thousand combinations.
                if (shape.accepts(text) != expected)
                    QFAIL(qPrintable(
                        QStringLiteral("unit %1 at %2").arg(int(unit), 4, 16, QLatin1Char('0')).arg(position)));
            }
        }
    }

    void recordsDropDefaultAndNameTheFirstProblem()
    {
        const Shape record = Shape::record(
            {required(QStringLiteral("name"), Shape::string(1, 5)),
             defaulted(QStringLiteral("kind"), Shape::oneOf({QStringLiteral("login")}), QStringLiteral("login")),
             optional(QStringLiteral("note"), Shape::string())});
        // The unknown field is dropped, the absent kind is filled in, and the absent optional note
        // stays absent.
        const ShapeResult passed = record.check(json("{\"name\":\"a\",\"extra\":1}"));
        QVERIFY(passed.ok);
        QCOMPARE(passed.value.toObject(), QJsonObject({{QStringLiteral("name"), QStringLiteral("a")},
                                                       {QStringLiteral("kind"), QStringLiteral("login")}}));
        // Two things are wrong here, a missing name and a bad kind. The name is reported because
        // it is declared first.
        QCOMPARE(record.check(json("{\"kind\":\"card\"}")).field, QStringLiteral("name"));
        QCOMPARE(record.check(json("{\"name\":1}")).field, QStringLiteral("name"));
        // Optional means that the field may be missing; a null that is present is checked as a
        // string and fails.
        QCOMPARE(record.check(json("{\"name\":\"a\",\"note\":null}")).field, QStringLiteral("note"));
        QCOMPARE(record.check(json("{\"name\":1}")).field, QStringLiteral("name"));
        QCOMPARE(record.check(json("{\"name\":\"a\",\"note\":null}")).field, QStringLiteral("note"));
        // A default stands in only for an absent field. A present but wrong value is an error and
        // is not replaced.
        QCOMPARE(record.check(json("{\"name\":\"a\",\"kind\":\"card\"}")).field, QStringLiteral("kind"));
        QVERIFY(!record.check(json("[]")).ok);

        // With true as the second argument an unknown field is no longer dropped: it fails the
        // check and is itself the field reported.
        const Shape strict = Shape::record({required(QStringLiteral("name"), Shape::string())}, true);
        QVERIFY(strict.accepts(json("{\"name\":\"a\"}")));
        QCOMPARE(strict.check(json("{\"name\":\"a\",\"hasPin\":true}")).field, QStringLiteral("hasPin"));
    }

    void listsAndAlternatives()
    {
        const Shape tombstone = Shape::record(
            {required(QStringLiteral("id"), Shape::uuid()), required(QStringLiteral("deleted"), Shape::literal(true))});
        const Shape item = Shape::record(
            {required(QStringLiteral("id"), Shape::uuid()), required(QStringLiteral("iv"), Shape::base64())});
        // Takes at most two elements, each checked against the alternatives in turn. Both records
        // require an id, so it is deleted or iv that decides which one fits.
        const Shape changes = Shape::listOf(Shape::firstOf({tombstone, item}), 2);
        const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
        const QJsonArray checked =
            changes
                .check(
                    QJsonArray{QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("deleted"), true}},
                               QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("iv"), QStringLiteral("QQ==")}}})
                .value.toArray();
        QCOMPARE(checked.size(), 2);
        // The item record does not know the deleted field and would have dropped it, so finding it
        // here shows that the tombstone alternative was used.
        QVERIFY(checked[0].toObject().contains(QStringLiteral("deleted")));
        // An id alone fits neither alternative, and one bad element fails the whole list.
        QVERIFY(!changes.accepts(QJsonArray{QJsonObject{{QStringLiteral("id"), id}}}));
        QVERIFY(!changes.accepts(QJsonArray{1, 2, 3}));
        QVERIFY(Shape::nullOr(item).accepts(QJsonValue::Null));
    }

    // Values that need nothing dropped or filled pass as they are; a list rebuilds only around the element
    // that changed, keeping every element before and after it.
    void checksInPlaceAndRebuildsOnlyWhatChanges_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("rebuilt");
        QTest::addColumn<QJsonValue>("expected");
        const QJsonValue exact = json(R"([{"n":"a","k":"x"},{"n":"b","k":"y","d":[1]}])");
        QTest::newRow("exact records") << exact << false << exact;
        QTest::newRow("optional field absent")
            << json(R"([{"n":"a","k":"x"}])") << false << json(R"([{"n":"a","k":"x"}])");
        QTest::newRow("unknown field in the middle element")
            << json(R"([{"n":"a","k":"x"},{"n":"b","k":"x","z":1},{"n":"c","k":"x"}])") << true
            << json(R"([{"n":"a","k":"x"},{"n":"b","k":"x"},{"n":"c","k":"x"}])");
        QTest::newRow("default filled in the last element")
            << json(R"([{"n":"a","k":"x"},{"n":"b","k":"y"},{"n":"c"}])") << true
            << json(R"([{"n":"a","k":"x"},{"n":"b","k":"y"},{"n":"c","k":"x"}])");
        // Only q is unknown, deep inside. Dropping it leaves {}, and the change has to travel up
        // through the list d, its record and the outer list, while the 1 before it stays in place.
        QTest::newRow("nested record rebuilt")
            << json(R"([{"n":"a","k":"x","d":[1,{"q":2}]}])") << true << json(R"([{"n":"a","k":"x","d":[1,{}]}])");
    }

    void checksInPlaceAndRebuildsOnlyWhatChanges()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, rebuilt);
        QFETCH(QJsonValue, expected);
        const Shape nested = Shape::record({optional(QStringLiteral("p"), Shape::integer())});
        const Shape list = Shape::listOf(
            Shape::record({required(QStringLiteral("n"), Shape::string()),
                           defaulted(QStringLiteral("k"), Shape::string(), QStringLiteral("x")),
                           optional(QStringLiteral("d"), Shape::listOf(Shape::firstOf({Shape::integer(), nested})))}));
        const ShapeResult result = list.check(value);
        QVERIFY(result.ok);
        // Comparing values cannot tell an untouched value from an equal copy, so the flag is
        // checked separately.
        QCOMPARE(result.rebuilt, rebuilt);
        QCOMPARE(result.value, expected);
        // The first element needs a default and the second is wrong. Having begun to rebuild must
        // not hide the later error.
        QVERIFY(!list.accepts(json(R"([{"n":"a"},{"n":1}])")));
    }

    void writesMembersInOrder()
    {
        OrderedJsonObject nested;
        nested.add(QStringLiteral("z"), 1).add(QStringLiteral("a"), QStringLiteral("\"quoted\" \u0628"));
        OrderedJsonObject object;
        object.add(QStringLiteral("email"), QStringLiteral("a@b.c"))
            .add(QStringLiteral("authHash"), QStringLiteral("QQ=="))
            .add(QStringLiteral("nested"), nested)
            .add(QStringLiteral("replaceDevice"), false)
            .add(QStringLiteral("none"), QJsonValue::Null);
        // Compared as text, since parsing the output back into a QJsonObject would lose the order
        // under test.
        QCOMPARE(QString::fromUtf8(object.toJson()),
                 QStringLiteral("{\"email\":\"a@b.c\",\"authHash\":\"QQ==\",\"nested\":{\"z\":1,\"a\":\"\\\"quoted\\\" "
                                "\u0628\"},\"replaceDevice\":false,\"none\":null}"));
        QCOMPARE(OrderedJsonObject().toJson(), QByteArray("{}"));
    }
};

QTEST_GUILESS_MAIN(TestShape)
#include "TestShape.moc"
