/*
 * Checks how vault items are sealed and opened: sealItem() encrypts an item's JSON body and its
 * name as two envelopes, each bound to the item id and to its own role. openItem() must therefore
 * refuse an envelope that is moved, swapped or opened with another key, and must then refuse a
 * body that is not exactly one JSON value. Where sealItem() could not produce the needed input,
 * withBody() seals raw bytes under the proper contexts.
 */
#include "crypto/Contexts.h"
#include "crypto/Encoding.h"
#include "crypto/ItemCrypto.h"
#include "crypto/provision/ContentKeys.h"

#include "tests/support/CryptoErrorText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tamrel::crypto;
using tamrel::test::cryptoErrorOf;

namespace {

// Both ids are version 4 UUIDs, as the 4 at the start of the third group shows. Ids of another
// version are refused before anything is decrypted.
const QString kItemA = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString kItemB = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");

// The number is written as a double because it does not fit in 32 bits. It is well below 2^53, so
// it is exact and compares equal after the round trip.
QJsonObject loginNamed(const QString& name)
{
    return {{QStringLiteral("kind"), QStringLiteral("login")},
            {QStringLiteral("name"), name},
            {QStringLiteral("password"), QStringLiteral("hunter2")},
            {QStringLiteral("updatedAt"), 1700000000000.0}};
}

// Seals `body` as it stands, skipping the JSON encoding in sealItem(), so that openItem() gets
// past authentication and meets the chosen bytes in its parser.
SealedItem withBody(const QString& id, const KeyHandle& key, QByteArrayView body)
{
    return {id, sealEnvelope(key, body, contexts::itemBody(id)), sealEnvelope(key, "n", contexts::itemName(id))};
}

} // namespace

class TestItemCrypto : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTripsBodyAndNameByteForByte()
    {
        const KeyHandle key = provision::newContentKey(false);
        // The last character lies outside the basic plane: two UTF-16 units in the QString, four
        // bytes in UTF-8. Together with the Arabic letters it would expose a lossy conversion on
        // either path.
        const QString arabic = QStringLiteral(u"\u062d\u0633\u0627\u0628 \u0627\u0644\u0628\u0646\u0643 \U0001F511");
        const SealedItem sealed = sealItem(key, kItemA, loginNamed(arabic));
        QCOMPARE(sealed.id, kItemA);
        QCOMPARE(openItem(key, sealed).toObject(), loginNamed(arabic));
        // Opening the envelopes directly, without openItem(), pins which context belongs to which
        // part. Had sealing and opening both used the wrong one, the comparison above would still
        // pass.
        QCOMPARE(utf8Decode(openEnvelope(key, sealed.name, contexts::itemName(kItemA)).view()), arabic);
        // The body is compact JSON: no insignificant white space.
        const QString body = utf8Decode(openEnvelope(key, sealed.body, contexts::itemBody(kItemA)).view());
        // The name itself contains a space, so the check looks for a space after a quote and
        // colon, not for just any space.
        QVERIFY(!body.contains(u'\n') && !body.contains(QStringLiteral("\": ")));
    }

    void upperCaseIdsAreLowerCased()
    {
        const KeyHandle key = provision::newContentKey(false);
        const SealedItem sealed = sealItem(key, kItemA.toUpper(), loginNamed(QStringLiteral("x")));
        QCOMPARE(sealed.id, kItemA);
        SealedItem presentedUpper = sealed;
        // The envelopes were bound to the lower-case id, so this opens because the id is
        // lower-cased again before the context is built.
        presentedUpper.id = kItemA.toUpper();
        QCOMPARE(openItem(key, presentedUpper).toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("x"));
    }

    void refusesWhatDoesNotBelong_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("error");
        QTest::newRow("body of A presented as B")
            << QStringLiteral("moved") << QStringLiteral("decrypt-failed Decryption failed");
        // Both parts share key and item id, so the role named in the context is all that tells
        // them apart.
        QTest::newRow("body and name swapped")
            << QStringLiteral("swapped") << QStringLiteral("decrypt-failed Decryption failed");
        QTest::newRow("other vault key") << QStringLiteral("other key")
                                         << QStringLiteral("decrypt-failed Decryption failed");
        QTest::newRow("version 1 id") << QStringLiteral("v1 id")
                                      << QStringLiteral("invalid-input Item id must be a UUID v4");
        QTest::newRow("short iv") << QStringLiteral("short iv") << QStringLiteral("invalid-input IV must be 12 bytes");
    }

    void refusesWhatDoesNotBelong()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, error);
        const KeyHandle key = provision::newContentKey(false);
        SealedItem sealed = sealItem(key, kItemA, loginNamed(QStringLiteral("x")));
        KeyHandle openWith = key;
        // The scenario strings must match those in the data table exactly: a name that fits no
        // branch leaves the item intact, and it would simply open.
        if (scenario == QStringLiteral("moved"))
            sealed.id = kItemB;
        else if (scenario == QStringLiteral("swapped"))
            std::swap(sealed.body, sealed.name);
        else if (scenario == QStringLiteral("other key"))
            openWith = provision::newContentKey(false);
        else if (scenario == QStringLiteral("v1 id"))
            sealed.id = QStringLiteral("0f8fad5b-d9cb-169f-a165-70867728950e");
        else if (scenario == QStringLiteral("short iv"))
            sealed.body.iv.chop(1);
        QCOMPARE(cryptoErrorOf([&] { openItem(openWith, sealed); }), error);
    }

    void sealsNothingForAnInvalidId()
    {
        const KeyHandle key = provision::newContentKey(false);
        QCOMPARE(cryptoErrorOf([&] { sealItem(key, u"not-a-uuid", loginNamed(QStringLiteral("x"))); }),
                 QStringLiteral("invalid-input Item id must be a UUID v4"));
    }

    void opensAnyJsonValueButOnlyJson_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // the value as compact JSON in an array, or the error
        // Any JSON value is accepted as a body, not just an object, because openItem() returns a
        // QJsonValue and leaves the kind to its caller.
        QTest::newRow("object") << QByteArray("{\"name\":\"a\"}") << QStringLiteral("[{\"name\":\"a\"}]");
        QTest::newRow("list") << QByteArray("[1,2]") << QStringLiteral("[[1,2]]");
        QTest::newRow("number") << QByteArray("42") << QStringLiteral("[42]");
        QTest::newRow("string with spaces") << QByteArray(" \"s\" ") << QStringLiteral("[\"s\"]");
        // These bodies would slip through a parser that puts brackets round the text and takes the
        // first element: "1,2" would become the valid array [1,2]. The same goes for the two
        // objects and for "[1],[2]" further down.
        QTest::newRow("two values") << QByteArray("1,2") << QStringLiteral("invalid-item Vault item is not valid JSON");
        QTest::newRow("bracket games") << QByteArray("1],[2")
                                       << QStringLiteral("invalid-item Vault item is not valid JSON");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("invalid-item Vault item is not valid JSON");
        QTest::newRow("not json") << QByteArray("name: a")
                                  << QStringLiteral("invalid-item Vault item is not valid JSON");
        // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte. The string
        // must be refused, not repaired with a replacement character.
        QTest::newRow("invalid utf-8") << QByteArray("\"\xC3\x28\"")
                                       << QStringLiteral("invalid-item Vault item is not valid JSON");
        // The three leading bytes are a UTF-8 byte order mark, which is skipped along with the
        // white space on both sides.
        QTest::newRow("object in white space")
            << QByteArray("\xEF\xBB\xBF \r\n\t{\"name\":\"a\"}\n") << QStringLiteral("[{\"name\":\"a\"}]");
        QTest::newRow("text after an object")
            << QByteArray("{\"name\":\"a\"} x") << QStringLiteral("invalid-item Vault item is not valid JSON");
        QTest::newRow("two objects") << QByteArray("{\"name\":\"a\"},{\"name\":\"b\"}")
                                     << QStringLiteral("invalid-item Vault item is not valid JSON");
        QTest::newRow("object cut short")
            << QByteArray("{\"name\":\"a\"") << QStringLiteral("invalid-item Vault item is not valid JSON");
        QTest::newRow("list then more") << QByteArray("[1],[2]")
                                        << QStringLiteral("invalid-item Vault item is not valid JSON");
    }

    void opensAnyJsonValueButOnlyJson()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        const KeyHandle key = provision::newContentKey(false);
        QString actual;
        try {
            const QJsonValue value = openItem(key, withBody(kItemA, key, body));
            // QJsonDocument takes an array or an object at the top level, so the value is put in a
            // one-element array to print numbers and strings too. That is why the expected texts
            // carry an extra pair of brackets.
            actual = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
        } catch (const CryptoError& error) {
            // Joins code and message with a space, the form the error rows expect, so one column
            // can hold either outcome.
            actual = error.codeText() + u' ' + error.message();
        }
        QCOMPARE(actual, expected);
    }
};

QTEST_GUILESS_MAIN(TestItemCrypto)
#include "TestItemCrypto.moc"
