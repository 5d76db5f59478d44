/*
 * Checks the JSON texts the engine stores: the session, the PIN and Hello records and the offline
 * copy. The strict readers are tried by writing a good record, changing one field and seeing
 * whether the record is still taken. The offline copy gets more: its writer must match the general
 * one byte for byte, and its readers work in stages. readOfflineCopyStart takes what stands before
 * the items, readOfflineCopy takes the rest but leaves the items as text, openOfflineCopyItems
 * then judges them, and parseOfflineCopy does it all in one go.
 */
#include "engine/OfflineCopyRecord.h"
#include "engine/OrderedJsonObject.h"
#include "engine/StoredRecords.h"

#include "tests/support/TestAccount.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tamrel;
using namespace tamrel::engine;

namespace {

const QString kDevice = QStringLiteral("5f0c7d7e-8a9b-4c3d-9e1f-2a3b4c5d6e7f");

// Changes one field of a JSON text, or removes it when the value is undefined. The text passes
// through QJsonObject, which sorts its keys, so the written order is lost: an offline copy comes
// back with deviceId, email, folders, format, items, revision, vaultKey, and its vault key then
// stands after the items.
QString withField(const QByteArray& json, const QString& key, const QJsonValue& value)
{
    QJsonObject object = QJsonDocument::fromJson(json).object();
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Built at start-up from kDevice, which therefore has to be defined above it in this file.
const QByteArray kSession = storedSessionJson({test::sessionToken(), QStringLiteral("amal@example.com"), kDevice});

// The copy's text as one ordered object of all its members, written by the general JSON writer.
QByteArray asOneOrderedObject(const OfflineCopy& copy)
{
    // The order of these calls is the order of members in the stored text. A member added to the
    // copy's writer has to be added here at the same place, or the comparisons fail.
    return OrderedJsonObject()
        .add(QStringLiteral("format"), 1)
        .add(QStringLiteral("deviceId"), copy.deviceId)
        .add(QStringLiteral("email"), copy.email)
        .add(QStringLiteral("revision"), copy.revision)
        .add(QStringLiteral("vaultKey"), copy.vaultKey)
        .add(QStringLiteral("items"), copy.items)
        .add(QStringLiteral("folders"), copy.folders)
        .toJson();
}

} // namespace

class TestStoredRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsSessionsStrictly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::newRow("as written") << QString::fromUtf8(kSession) << true;
        QTest::newRow("42 characters after the prefix")
            << withField(kSession, QStringLiteral("token"), QStringLiteral("tmd_") + QString(42, u'a')) << false;
        QTest::newRow("44 characters after the prefix")
            << withField(kSession, QStringLiteral("token"), QStringLiteral("tmd_") + QString(44, u'a')) << false;
        QTest::newRow("mobile token") << withField(kSession, QStringLiteral("token"), test::sessionToken(u'm'))
                                      << false;
        QTest::newRow("extra field") << withField(kSession, QStringLiteral("hasPin"), true) << false;
        QTest::newRow("missing email") << withField(kSession, QStringLiteral("email"), QJsonValue::Undefined) << false;
        QTest::newRow("email of 255") << withField(kSession, QStringLiteral("email"), QString(255, u'e')) << false;
        QTest::newRow("device id not a uuid")
            << withField(kSession, QStringLiteral("deviceId"), QStringLiteral("d-1")) << false;
        QTest::newRow("not json") << QStringLiteral("{token") << false;
        QTest::newRow("a list") << QStringLiteral("[]") << false;
    }

    void readsSessionsStrictly()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QCOMPARE(parseStoredSession(text).has_value(), readable);
    }

    void writesFieldsInOrder()
    {
        // The expected text is spelled out to fix the order and the lack of spaces. A plain
        // QJsonObject would sort the keys and put deviceId first.
        QCOMPARE(kSession, QByteArray("{\"token\":\"") + test::sessionToken().toUtf8() +
                               "\",\"email\":\"amal@example.com\",\"deviceId\":\"" + kDevice.toUtf8() + "\"}");
        // Salt and tag are both 16 bytes long but filled with different letters, so a reader that
        // swapped them would be caught below.
        const crypto::PinBlob pin{kDevice, QByteArray(16, 's'), QByteArray(12, 'i'), QByteArray(32, 'c'),
                                  QByteArray(16, 't')};
        QVERIFY(pinRecordJson(pin).startsWith("{\"deviceId\":\"" + kDevice.toUtf8() + "\",\"pinSalt\":"));
        const std::optional<crypto::PinBlob> read = parsePinRecord(QString::fromUtf8(pinRecordJson(pin)));
        QVERIFY(read.has_value());
        QCOMPARE(read->pinSalt, pin.pinSalt);
        QCOMPARE(read->tag, pin.tag);
        // Base64 that does not decode strictly makes the record unreadable.
        QVERIFY(!parsePinRecord(withField(pinRecordJson(pin), QStringLiteral("iv"), QStringLiteral("aaa"))));
        QVERIFY(!parsePinRecord(withField(pinRecordJson(pin), QStringLiteral("iv"), 5)));
    }

    void readsHelloRecordsOfTheRightSizes()
    {
        const crypto::HelloBlob blob{kDevice, QByteArray(12, 'i'), QByteArray(32, 'c'), QByteArray(16, 't')};
        QVERIFY(parseHelloRecord(QString::fromUtf8(helloRecordJson(blob))).has_value());
        crypto::HelloBlob shortIv = blob;
        // 11 bytes instead of 12. The writer takes the blob as it is; the size check is the
        // reader's.
        shortIv.iv.chop(1);
        QVERIFY(!parseHelloRecord(QString::fromUtf8(helloRecordJson(shortIv))));
        QVERIFY(!parseHelloRecord(withField(helloRecordJson(blob), QStringLiteral("extra"), 1)));
    }

    void roundTripsTheOfflineCopy()
    {
        const test::TestAccount account;
        OfflineCopy copy;
        copy.deviceId = kDevice;
        copy.email = account.email;
        copy.revision = 12;
        copy.vaultKey = account.vaultKeyRecord();
        copy.items = QJsonArray{account.serverItem(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"),
                                                   {{QStringLiteral("name"), QStringLiteral("x")}})};
        const QByteArray text = offlineCopyJson(copy);
        QVERIFY(text.startsWith("{\"format\":1,\"deviceId\":"));
        const std::optional<OfflineCopy> read = parseOfflineCopy(text);
        QVERIFY(read.has_value());
        QCOMPARE(read->revision, 12);
        QCOMPARE(read->items, copy.items);
        QCOMPARE(read->vaultKey, copy.vaultKey);
        QVERIFY(read->folders.isNull());

        // Folders may be missing altogether. The next four changes each make the whole copy
        // unreadable: an unknown top-level field, another format number, a negative revision and
        // an item that is not an object.
        QVERIFY(parseOfflineCopy(withField(text, QStringLiteral("folders"), QJsonValue::Undefined).toUtf8()));
        QVERIFY(!parseOfflineCopy(withField(text, QStringLiteral("shared"), QJsonArray()).toUtf8()));
        QVERIFY(!parseOfflineCopy(withField(text, QStringLiteral("format"), 2).toUtf8()));
        QVERIFY(!parseOfflineCopy(withField(text, QStringLiteral("revision"), -1).toUtf8()));
        QVERIFY(!parseOfflineCopy(withField(text, QStringLiteral("items"), QJsonArray{1}).toUtf8()));
        // Unknown fields inside nested records are dropped, not refused.
        QJsonObject vaultKey = copy.vaultKey;
        vaultKey.insert(QStringLiteral("note"), QStringLiteral("x"));
        const std::optional<OfflineCopy> lenient =
            parseOfflineCopy(withField(text, QStringLiteral("vaultKey"), vaultKey).toUtf8());
        QVERIFY(lenient.has_value());
        QVERIFY(!lenient->vaultKey.contains(QStringLiteral("note")));
    }

    // The copy is written a record at a time; its text must stay what one ordered object of all members
    // gives, byte for byte, so that files written before and after read the same and compare equal.
    void writesTheCopyAsOneOrderedObject_data()
    {
        const test::TestAccount& account = sharedAccount();
        // Holds what needs care in writing: letters outside ASCII, a quote, a backslash, control
        // characters, a character that takes two UTF-16 units, and a fraction.
        QJsonObject odd = account.serverItem(QStringLiteral("7c000000-0000-4000-8000-000000000000"),
                                             {{QStringLiteral("name"), QStringLiteral("y")}});
        odd.insert(QStringLiteral("note"), QStringLiteral("خزنة \"quoted\" \\ \n\t\u0001 🔐"));
        odd.insert(QStringLiteral("ratio"), 0.5);
        const QJsonObject plain = account.serverItem(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"),
                                                     {{QStringLiteral("name"), QStringLiteral("x")}});
        QTest::addColumn<QJsonArray>("items");
        QTest::addColumn<QJsonValue>("folders");
        QTest::newRow("no items") << QJsonArray() << QJsonValue(QJsonValue::Null);
        QTest::newRow("one item") << QJsonArray{plain} << QJsonValue(QJsonValue::Null);
        QJsonObject edges = plain;
        // 9007199254740991 is 2^53 - 1, up to which a double holds every integer exactly; 1e16
        // lies beyond it.
        edges.insert(QStringLiteral("wide"), 1e16);
        edges.insert(QStringLiteral("largest"), 9007199254740991.0);
        edges.insert(QStringLiteral("negative"), -7);
        edges.insert(QStringLiteral("flag"), true);
        edges.insert(QStringLiteral("none"), QJsonValue::Null);
        edges.insert(QStringLiteral("printable"), QStringLiteral(" !#$%&'()*+,-./:;<=>?@[]^_`{|}~"));
        QJsonObject deleteCharacter = plain;
        deleteCharacter.insert(QStringLiteral("tag"), QStringLiteral("a\u007fb"));
        QJsonObject nested = plain;
        nested.insert(QStringLiteral("inner"), QJsonObject{{QStringLiteral("a"), 1}});
        QJsonObject oddKey = plain;
        oddKey.insert(QStringLiteral("k\"ey"), 1);
        // The odd record stands between two plain ones, so the writer also has to find its way
        // back to plain records after it.
        QTest::newRow("items with escapes, numbers and a folder record")
            << QJsonArray{plain, odd, plain}
            << QJsonValue(QJsonObject{{QStringLiteral("version"), 3}, {QStringLiteral("iv"), QStringLiteral("a/b")}});
        QTest::newRow("records at the edges of plain")
            << QJsonArray{edges, deleteCharacter, plain, nested, oddKey, plain} << QJsonValue(QJsonValue::Null);
        QTest::newRow("record read back from text")
            << QJsonDocument::fromJson(QJsonDocument(QJsonArray{edges}).toJson()).array()
            << QJsonValue(QJsonValue::Null);
        // The text's room is judged from its first records: later ones larger or smaller than those.
        QJsonObject large = plain;
        large.insert(QStringLiteral("ciphertext"), QString(4000, u'Q'));
        QJsonArray growing;
        QJsonArray shrinking;
        // 64 records of one size, then 236 of the other. In growing, the later ciphertexts alone
        // come to 236 x 4000 = 944000 characters that the first 64 records give no sign of.
        for (int i = 0; i < 300; ++i) {
            growing.append(i < 64 ? plain : large);
            shrinking.append(i < 64 ? large : plain);
        }
        QTest::newRow("records larger than the first ones") << growing << QJsonValue(QJsonValue::Null);
        QTest::newRow("records smaller than the first ones, then odd")
            << (shrinking + odd) << QJsonValue(QJsonValue::Null);
    }

    void writesTheCopyAsOneOrderedObject()
    {
        QFETCH(QJsonArray, items);
        QFETCH(QJsonValue, folders);
        OfflineCopy copy;
        copy.deviceId = kDevice;
        copy.email = QStringLiteral("أمل@example.com");
        copy.revision = 9007199254740991;
        copy.vaultKey = sharedAccount().vaultKeyRecord();
        copy.items = items;
        copy.folders = folders;
        QCOMPARE(offlineCopyJson(copy), asOneOrderedObject(copy));
    }

    // Every kind of character a record's string may hold, at the start, inside and at the end of a block of
    // sixteen and in the tail after the blocks, comes out as the general writer gives it.
    void writesEveryCharacterAsTheGeneralWriterWould()
    {
        const QJsonObject plain = sharedAccount().serverItem(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"),
                                                             {{QStringLiteral("name"), QStringLiteral("x")}});
        OfflineCopy copy;
        copy.deviceId = kDevice;
        copy.email = QStringLiteral("a@b.c");
        copy.vaultKey = sharedAccount().vaultKeyRecord();
        // Some of these units look like others when cut or read wrongly. 0x141 has the same low
        // byte as 'A' (0x41), 0x100 has a low byte of zero, and 0x8000 is negative when read as a
        // signed 16-bit number, so a check on half a unit or with the wrong sign would take them
        // for something else. None of them is a surrogate, which would not be valid text by
        // itself.
        for (const int unit : {0x22, 0x5c, 0x01, 0x1f, 0x7f, 0xe9, 0x100, 0x141, 0x627, 0x8000, 0xfffd}) {
            // 41 characters make two blocks of 16 and a tail of 9. 0 and 15 are the ends of the
            // first block and 7 lies inside it, 16 and 31 are the ends of the second, and 40 is
            // the last character of the tail.
            for (const qsizetype position : {0, 7, 15, 16, 31, 40}) {
                QString text(41, u'A');
                text[position] = QChar(char16_t(unit));
                QJsonObject record = plain;
                record.insert(QStringLiteral("tag"), text);
                copy.items = QJsonArray{plain, record};
                // QFAIL instead of QCOMPARE, so that a failure names the unit and the position in
                // the loops.
                if (offlineCopyJson(copy) != asOneOrderedObject(copy))
                    QFAIL(qPrintable(QStringLiteral("unit %1 at %2").arg(unit, 4, 16, QLatin1Char('0')).arg(position)));
            }
        }
    }

    // Reading leaves the item records for later, wherever they stand in the text and whatever the other
    // strings hold; what the items are is judged only when they are opened.
    void readsTheCopyBeforeItsItems_data()
    {
        const test::TestAccount& account = sharedAccount();
        OfflineCopy copy;
        copy.deviceId = kDevice;
        copy.email = account.email;
        copy.revision = 3;
        copy.vaultKey = account.vaultKeyRecord();
        copy.items = QJsonArray{account.serverItem(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"),
                                                   {{QStringLiteral("name"), QStringLiteral("x")}})};
        const QByteArray written = offlineCopyJson(copy);
        QJsonObject badItem = copy.items.first().toObject();
        badItem.insert(QStringLiteral("version"), QStringLiteral("one"));
        QByteArray brokenInside = written;
        // The brackets still balance, so a reader that skips over the items finds their end; the
        // word nonsense shows up when the items are opened.
        brokenInside.replace("\"items\":[{", "\"items\":[{\"id\":nonsense,");

        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("readable"); // everything but the items
        QTest::addColumn<bool>("itemsOpen");
        QTest::addColumn<bool>("keyPart"); // readOfflineCopyStart finds all before the items
        QTest::newRow("as written") << written << true << true << true;
        // Sorted keys put vaultKey after the items, so the start alone does not have it, while
        // reading the whole text still works.
        QTest::newRow("indented, keys sorted")
            << QJsonDocument(QJsonDocument::fromJson(written).object()).toJson(QJsonDocument::Indented) << true << true
            << false;
        OfflineCopy oddEmail = copy;
        oddEmail.email = QStringLiteral("a\"]},[{\\@b.c");
        QTest::newRow("brackets and quotes in a string")
            << withField(written, QStringLiteral("email"), QStringLiteral("a\"]},[{\\@b.c")).toUtf8() << true << true
            << false;
        // The same email as in the row before, but in the written order, so the start is complete.
        // The quote and brackets inside the string must not be taken for the end of a value.
        QTest::newRow("brackets and quotes before the items") << offlineCopyJson(oddEmail) << true << true << true;
        QTest::newRow("item of the wrong shape")
            << withField(written, QStringLiteral("items"), QJsonArray{badItem}).toUtf8() << true << false << false;
        QTest::newRow("item that is not JSON") << brokenInside << true << false << true;
        // That items is a list at all is judged when the copy is read, not when the items are
        // opened.
        QTest::newRow("items not a list")
            << withField(written, QStringLiteral("items"), QJsonObject()).toUtf8() << false << false << false;
        QTest::newRow("unknown top-level field")
            << withField(written, QStringLiteral("shared"), QJsonArray()).toUtf8() << false << false << false;
        QTest::newRow("unknown field before the items")
            << QByteArray(written).replace("\"vaultKey\"", "\"shared\":[],\"vaultKey\"") << false << false << false;
        // What follows the items is checked only with the whole text.
        QTest::newRow("unknown field after the items")
            << QByteArray(written).replace("\"folders\":null", "\"folders\":null,\"shared\":[]") << false << false
            << true;
        QTest::newRow("folders of the wrong shape")
            << QByteArray(written).replace("\"folders\":null", "\"folders\":5") << false << false << true;
        QTest::newRow("cut short") << written.left(written.size() - 20) << false << false << true;
        // The quoted name takes 7 characters and the colon one, so the text ends right after the
        // colon, with the key part whole.
        QTest::newRow("cut before the items")
            << written.left(written.indexOf("\"items\"") + 8) << false << false << true;
        // Going back 9 from the name removes the comma and the last 8 bytes of the vault-key
        // value, so that record is left open.
        QTest::newRow("cut inside the vault-key record")
            << written.left(written.indexOf("\"items\"") - 9) << false << false << false;
    }

    void readsTheCopyBeforeItsItems()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, readable);
        QFETCH(bool, itemsOpen);
        QFETCH(bool, keyPart);
        const std::optional<OfflineCopy> start = readOfflineCopyStart(text);
        QCOMPARE(start.has_value(), keyPart);
        if (start) {
            QVERIFY(start->itemsUnread);
            QCOMPARE(start->revision, 3);
            QCOMPARE(start->vaultKey, sharedAccount().vaultKeyRecord());
            // A start has not looked at the items, and opening them from it has to fail rather
            // than give an empty list. Opening changes the copy it is given, hence the second
            // variable.
            OfflineCopy unread = *start;
            QVERIFY(!openOfflineCopyItems(unread));
        }
        std::optional<OfflineCopy> read = readOfflineCopy(text);
        QCOMPARE(read.has_value(), readable);
        QCOMPARE(parseOfflineCopy(text).has_value(), readable && itemsOpen);
        if (!read)
            return;
        QCOMPARE(read->revision, 3);
        // The items have been found but not judged: they wait as text, the list is still empty,
        // and itemsUnread is false, which tells this copy from a start.
        QVERIFY(!read->itemsUnread);
        QVERIFY(read->items.isEmpty());
        QCOMPARE(openOfflineCopyItems(*read), itemsOpen);
        if (itemsOpen) {
            QCOMPARE(read->items, parseOfflineCopy(text)->items);
            QCOMPARE(read->items.size(), 1);
            QVERIFY(read->uncheckedItems.isNull());
        }
        // A text handed over by its only holder is cut down to the items in place: the same items come out.
        std::optional<OfflineCopy> handedOver = readOfflineCopy(QByteArray(text.constData(), text.size()));
        QVERIFY(handedOver.has_value());
        QCOMPARE(openOfflineCopyItems(*handedOver), itemsOpen);
        if (itemsOpen)
            QCOMPARE(handedOver->items, read->items);
    }

private:
    // The row data and the test bodies ask the same account, so a vault-key record written in one
    // can be compared with the one asked for in the other. It is built on first use and kept until
    // the program ends.
    static const test::TestAccount& sharedAccount()
    {
        static const test::TestAccount account;
        return account;
    }
};

QTEST_GUILESS_MAIN(TestStoredRecords)
#include "TestStoredRecords.moc"
