// The frames both hops of the browser link speak, and the checks every message passes before it is relayed.

#include "browserlink/BrowserFrames.h"

#include <QJsonDocument>
#include <QTest>

using namespace tamrel::browserlink;
using namespace Qt::Literals::StringLiterals;

namespace {

// Builds byte streams by hand and checks that the frame reader, the encoder and the message check
// treat them as expected. A frame here is a four-byte length, lowest byte first, followed by that
// many bytes of JSON. The helpers assemble frames without encodeFrame, so the reading tests do not
// depend on the code the encoding test covers. They also allow lengths that disagree with the
// bytes behind them. Most cases are data rows: a _data method fills the table and the method of
// the same name runs once for each row.
QByteArray header(quint32 length)
{
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((length >> shift) & 0xff));
    return bytes;
}

QByteArray frameOf(const QByteArray& json)
{
    return header(quint32(json.size())) + json;
}

} // namespace

class TestBrowserFrames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // How a stream of bytes comes apart into frames, fed in the given pieces.
    void readsFramesFromPieces_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<bool>("tooLarge");
        // Bytes the reader still holds after the last piece. This tells a partial frame that is
        // kept apart from input that was dropped.
        QTest::addColumn<qsizetype>("left");

        const QByteArray a = "{\"id\":1,\"call\":\"status\"}";
        const QByteArray b = "{\"id\":2,\"call\":\"show\"}";
        const QByteArray both = frameOf(a) + frameOf(b);
        QTest::newRow("one whole") << QList{frameOf(a)} << QList{a} << false << qsizetype(0);
        QTest::newRow("two in one piece") << QList{both} << QList{a, b} << false << qsizetype(0);
        QTest::newRow("split inside the length")
            << QList{both.left(2), both.mid(2)} << QList{a, b} << false << qsizetype(0);
        // The first frame takes 28 bytes, so the second piece, bytes 10 to 29, ends the first
        // message and also brings two bytes of the next length.
        QTest::newRow("split inside the message")
            << QList{both.left(10), both.mid(10, 20), both.mid(30)} << QList{a, b} << false << qsizetype(0);
        // The length stays buffered together with the partial message, so 4 + 24 = 28 bytes are
        // left.
        QTest::newRow("length longer than what came")
            << QList{header(100) + a} << QList<QByteArray>{} << false << qsizetype(4 + a.size());
        QTest::newRow("empty message") << QList{header(0)} << QList{QByteArray()} << false << qsizetype(0);
        // A length equal to the cap is legal, so the reader waits for the message and keeps the
        // four bytes.
        QTest::newRow("at the cap") << QList{header(quint32(kMaxFrameBytes))} << QList<QByteArray>{} << false
                                    << qsizetype(4);
        // The message bytes follow the bad length, yet nothing may be left: a refused stream is
        // not kept for another attempt.
        QTest::newRow("over the cap") << QList{header(quint32(kMaxFrameBytes) + 1) + a} << QList<QByteArray>{} << true
                                      << qsizetype(0);
        QTest::newRow("huge length") << QList{header(0xffffffffu)} << QList<QByteArray>{} << true << qsizetype(0);
    }
    void readsFramesFromPieces()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QList<QByteArray>, frames);
        QFETCH(bool, tooLarge);
        QFETCH(qsizetype, left);

        FrameReader reader;
        QList<QByteArray> read;
        bool refused = false;
        for (const QByteArray& piece : pieces) {
            reader.append(piece.constData(), piece.size());
            QByteArray frame;
            // One piece can complete several frames, so the reader is drained until it asks for
            // more before the next piece goes in.
            for (FrameReader::Next next = reader.next(frame); next != FrameReader::Next::NeedMore;
                 next = reader.next(frame)) {
                if (next == FrameReader::Next::TooLarge) {
                    refused = true;
                    // Leaves the loop because a refusal is not NeedMore, and the loop would
                    // otherwise go on asking.
                    break;
                }
                read.append(frame);
            }
        }
        QCOMPARE(read, frames);
        QCOMPARE(refused, tooLarge);
        QCOMPARE(reader.pending(), left);
    }

    void encodesLittleEndianLengthsUpToTheCap()
    {
        // The size 6 is given because the zero bytes of the length would end a plain C string
        // early.
        QCOMPARE(encodeFrame("{}"), std::optional(QByteArray("\x02\x00\x00\x00{}", 6)));
        // 300 is 0x012c, so the low byte 2c comes first and 01 second. A length above 255 is
        // needed to show the byte order.
        QCOMPARE(encodeFrame(QByteArray(300, ' '))->left(4), QByteArray("\x2c\x01\x00\x00", 4));
        QVERIFY(encodeFrame(QByteArray(kMaxFrameBytes, ' ')));
        QVERIFY(!encodeFrame(QByteArray(kMaxFrameBytes + 1, ' ')));
    }

    void checksMessages_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("accepted");
        // For an accepted message, the id it carried. For a refused one, the id the refusal must
        // echo, or null when no usable id could be read.
        QTest::addColumn<QJsonValue>("answerId");

        const QJsonValue none = QJsonValue::Null;
        QTest::newRow("call with args and pairing") << QByteArray("{\"id\":7,\"call\":\"matches\",\"args\":{\"url\":"
                                                                  "\"https://a.example\"},\"pairing\":{\"id\":\"x\"}}")
                                                    << true << QJsonValue(7);
        // 9007199254740991 is 2^53 - 1, the largest integer up to which a double holds each whole
        // number exactly.
        QTest::newRow("largest safe id") << QByteArray("{\"id\":9007199254740991,\"call\":\"status\"}") << true
                                         << QJsonValue(9007199254740991.0);
        QTest::newRow("negative id") << QByteArray("{\"id\":-3,\"call\":\"status\"}") << true << QJsonValue(-3);
        QTest::newRow("bad json") << QByteArray("{\"id\":1,\"call\":") << false << none;
        QTest::newRow("not an object") << QByteArray("[1,\"status\"]") << false << none;
        QTest::newRow("a bare text") << QByteArray("\"status\"") << false << none;
        QTest::newRow("no id") << QByteArray("{\"call\":\"status\"}") << false << none;
        QTest::newRow("id a text") << QByteArray("{\"id\":\"1\",\"call\":\"status\"}") << false << none;
        QTest::newRow("id a fraction") << QByteArray("{\"id\":1.5,\"call\":\"status\"}") << false << none;
        QTest::newRow("id past the safe range")
            << QByteArray("{\"id\":9007199254740993,\"call\":\"status\"}") << false << none;
        // From here on the id is valid and something else is wrong, so the refusal must still
        // carry 4 for the sender to match it to its call.
        QTest::newRow("no call") << QByteArray("{\"id\":4}") << false << QJsonValue(4);
        QTest::newRow("call a number") << QByteArray("{\"id\":4,\"call\":3}") << false << QJsonValue(4);
        QTest::newRow("empty call") << QByteArray("{\"id\":4,\"call\":\"\"}") << false << QJsonValue(4);
        QTest::newRow("args a list") << QByteArray("{\"id\":4,\"call\":\"list\",\"args\":[]}") << false
                                     << QJsonValue(4);
        QTest::newRow("pairing a text") << QByteArray("{\"id\":4,\"call\":\"list\",\"pairing\":\"k\"}") << false
                                        << QJsonValue(4);
    }
    void checksMessages()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, accepted);
        QFETCH(QJsonValue, answerId);

        const std::variant<MessageHead, MessageRefusal> read = readMessage(message);
        QCOMPARE(std::holds_alternative<MessageHead>(read), accepted);
        if (accepted) {
            // Comparing as doubles loses nothing, since accepted ids stay within the range a
            // double holds exactly.
            QCOMPARE(double(std::get<MessageHead>(read).id), answerId.toDouble());
            return;
        }
        const MessageRefusal& refusal = std::get<MessageRefusal>(read);
        QCOMPARE(refusal.error, QStringLiteral("bad_request"));
        QCOMPARE(refusal.id, answerId);
    }

    void answersCarryTheirId()
    {
        // Parsed back before comparing, so the test fixes the fields and their values but not the
        // order or spacing of the text.
        const QJsonObject error = QJsonDocument::fromJson(errorAnswer(QJsonValue::Null, u"too_large"_s)).object();
        QCOMPARE(error, (QJsonObject{{u"id"_s, QJsonValue::Null}, {u"ok"_s, false}, {u"error"_s, u"too_large"_s}}));
        const QJsonObject result = QJsonDocument::fromJson(resultAnswer(12, {{u"state"_s, u"locked"_s}})).object();
        QCOMPARE(result,
                 (QJsonObject{{u"id"_s, 12}, {u"ok"_s, true}, {u"result"_s, QJsonObject{{u"state"_s, u"locked"_s}}}}));
    }
};

QTEST_GUILESS_MAIN(TestBrowserFrames)

#include "TestBrowserFrames.moc"
