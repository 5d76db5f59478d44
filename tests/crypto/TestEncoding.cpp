/*
 * Pins down the text forms that the crypto code accepts and produces: strict base64, strict UTF-8,
 * lower-case version 4 UUIDs and fresh identifiers. Tables list accepted and rejected input side
 * by side, and the matching slot either compares the decoded value or expects an exact error text.
 * Encoders are held against Qt's own output or known bytes, then fed back to the decoders. Most
 * rows aim at one branch of a decoder, so their exact lengths and byte positions matter when they
 * are edited.
 */
#include "crypto/CryptoError.h"
#include "crypto/Encoding.h"
#include "crypto/Identifiers.h"

#include "tests/support/CryptoErrorText.h"

#include <QTest>

using namespace tamrel::crypto;
using tamrel::test::cryptoErrorOf;

class TestEncoding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void base64Decoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes"); // empty with `valid` false means rejected
        QTest::addColumn<bool>("valid");
        // Empty text is valid and decodes to no bytes, which is why acceptance needs a column of
        // its own.
        QTest::newRow("empty") << QString() << QByteArray() << true;
        QTest::newRow("one byte") << QStringLiteral("QQ==") << QByteArray("A") << true;
        // Q is 16 and R is 17, giving the bits 010000 010001. The first eight are 0x41, "A", and
        // the remaining 0001 is dropped without an error, so two different texts can decode to the
        // same bytes.
        QTest::newRow("leftover bits ignored") << QStringLiteral("QR==") << QByteArray("A") << true;
        QTest::newRow("two bytes") << QStringLiteral("QUI=") << QByteArray("AB") << true;
        QTest::newRow("three bytes") << QStringLiteral("QUJD") << QByteArray("ABC") << true;
        // The two symbols are 62 and 63, the last in the alphabet; their bits regroup into fb ff
        // bf.
        QTest::newRow("all alphabet") << QStringLiteral("+/+/") << QByteArray("\xfb\xff\xbf") << true;
        QTest::newRow("no padding") << QStringLiteral("QQ") << QByteArray() << false;
        QTest::newRow("one pad of two") << QStringLiteral("QQ=") << QByteArray() << false;
        QTest::newRow("trailing space") << QStringLiteral("QQ== ") << QByteArray() << false;
        QTest::newRow("inner space") << QStringLiteral("Q Q==") << QByteArray() << false;
        QTest::newRow("url-safe minus") << QStringLiteral("-_8=") << QByteArray() << false;
        // Qt's fromBase64 skips characters outside the alphabet by default, so it would accept
        // this text and the ones with spaces.
        QTest::newRow("line break") << QStringLiteral("QUJD\nQUJD") << QByteArray() << false;
        QTest::newRow("pad in middle") << QStringLiteral("QQ==QUJD") << QByteArray() << false;
        QTest::newRow("three pads") << QStringLiteral("Q===") << QByteArray() << false;
        QTest::newRow("only pads") << QStringLiteral("====") << QByteArray() << false;
        // U+0661 is an Arabic digit whose low byte is 0x61, the letter "a". Narrowing characters
        // to 8 bits before checking them would make this text look valid.
        QTest::newRow("non-ascii") << QStringLiteral(u"QUJ\u0661") << QByteArray() << false;
        // The length is a multiple of 4 and the text ends in a pad, so only a look at each
        // position in the last four characters finds the misplaced one.
        QTest::newRow("pad inside the last quad") << QStringLiteral("QUJDQ=Q=") << QByteArray() << false;
        QTest::newRow("bad in padded quad") << QStringLiteral("QUJDQ!==") << QByteArray() << false;
        QTest::newRow("non-ascii in padded quad") << QStringLiteral(u"QUJD\u0661Q==") << QByteArray() << false;
        // With no padding, the bad character falls in a full group of four at the very end, after
        // two good groups.
        QTest::newRow("bad after whole quads") << QStringLiteral("QUJDQUJDQUJ!") << QByteArray() << false;
        QTest::newRow("whole quads then padding") << QStringLiteral("QUJDQUJDQQ==") << QByteArray("ABCABCA") << true;
    }

    void base64Decoding()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        if (valid) {
            QCOMPARE(base64ToBytes(text), bytes);
            QCOMPARE(base64ToSecretBytes(text).view(), QByteArrayView(bytes));
        } else {
            QCOMPARE(cryptoErrorOf([&] { base64ToBytes(text); }), QStringLiteral("invalid-input Invalid base64"));
        }
    }

    void base64RoundTripsEveryLengthAndLargeFields()
    {
        // Lengths 0 to 69 cover each remainder modulo 3, and so each amount of padding, over both
        // short and longer input.
        for (int length = 0; length < 70; ++length) {
            QByteArray bytes(length, Qt::Uninitialized);
            // The cast keeps the low 8 bits. As 37 is odd, no value repeats within one buffer, so
            // misplaced bytes show up. Length 3, for example, gives 3, 40 and 77.
            for (int i = 0; i < length; ++i)
                bytes[i] = static_cast<char>(i * 37 + length);
            const QString text = bytesToBase64(bytes);
            QCOMPARE(text, QString::fromLatin1(bytes.toBase64()));
            QCOMPARE(base64ToBytes(text), bytes);
        }
        // 32 bytes are ten groups of 3 and 2 bytes over: 11 groups of 4 characters, the last with
        // a single pad.
        QCOMPARE(bytesToBase64(QByteArray(32, '\x01')).size(), 44);
        QVERIFY(bytesToBase64(QByteArray(32, '\x01')).endsWith(u"=") &&
                !bytesToBase64(QByteArray(32, '\x01')).endsWith(u"=="));

        // A field of the largest size the server may send: 1,000,000 characters.
        const QByteArray large(750000, '\x5a');
        // 750,000 divides by 3, so the text is 250,000 groups of 4 with no padding.
        const QString text = bytesToBase64(large);
        QCOMPARE(text.size(), 1000000);
        QCOMPARE(base64ToBytes(text), large);
    }

    void utf8Decoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text"); // null when the bytes must be rejected
        QTest::newRow("ascii") << QByteArray("abc") << QStringLiteral("abc");
        // The literal is split because a hex escape takes in every hex digit that follows, and "A"
        // is one. The astral row below is split for the same reason.
        QTest::newRow("bom dropped") << QByteArray("\xEF\xBB\xBF"
                                                   "A")
                                     << QStringLiteral("A");
        // The second mark is ordinary content and must survive as U+FEFF.
        QTest::newRow("only the first bom") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF") << QString(QChar(0xfeff));
        QTest::newRow("arabic") << QByteArray("\xD8\xB3\xD8\xB1") << QStringLiteral(u"\u0633\u0631");
        QTest::newRow("astral") << QByteArray("\xF0\x9F\x94\x91") << QStringLiteral(u"\U0001F511");
        QTest::newRow("max code point") << QByteArray("\xF4\x8F\xBF\xBF") << QStringLiteral(u"\U0010FFFF");
        QTest::newRow("invalid continuation") << QByteArray("\xC3\x28") << QString();
        QTest::newRow("lone continuation") << QByteArray("\x80") << QString();
        QTest::newRow("truncated") << QByteArray("\xE2\x82") << QString();
        // These two bytes spell "/" (0x2F), which fits in one. Accepting longer spellings would
        // give one character several encodings.
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << QString();
        QTest::newRow("overlong three") << QByteArray("\xE0\x80\xAF") << QString();
        QTest::newRow("overlong four") << QByteArray("\xF0\x80\x80\xAF") << QString();
        // The bytes work out to U+D800, half of a UTF-16 surrogate pair and not a character on its
        // own.
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << QString();
        // This is U+110000, one past the highest code point, which the row above named "max code
        // point" accepts.
        QTest::newRow("above max") << QByteArray("\xF4\x90\x80\x80") << QString();
        QTest::newRow("f5 lead") << QByteArray("\xF5\x80\x80\x80") << QString();
        // Long ASCII runs are skipped a word at a time: a fault just after, inside or across a word.
        QTest::newRow("arabic after a word of ascii")
            << QByteArray("abcdefgh\xD8\xB3xyz") << QStringLiteral(u"abcdefgh\u0633xyz");
        // Seven letters put the four-byte character at offsets 7 to 10, across the boundary
        // between two 8-byte words.
        QTest::newRow("astral across words") << QByteArray("abcdefg\xF0\x9F\x94\x91"
                                                           "abcdefgh")
                                             << QStringLiteral(u"abcdefg\U0001F511abcdefgh");
        QTest::newRow("lone continuation after a word") << QByteArray("abcdefgh\x80") << QString();
        // The bad byte is at offset 11, in the middle of the second word, so the word can't be
        // skipped whole.
        QTest::newRow("bad byte inside the second word") << QByteArray("abcdefghijk\xFFmnop") << QString();
        QTest::newRow("truncated after words") << QByteArray("abcdefghijklmnop\xE2\x82") << QString();
    }

    void utf8Decoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // Null, not empty, marks a rejection: a row that expects empty text would need a non-null
        // empty string.
        if (text.isNull())
            QCOMPARE(cryptoErrorOf([&] { utf8Decode(bytes); }), QStringLiteral("invalid-input Invalid UTF-8"));
        else
            QCOMPARE(utf8Decode(bytes), text);
    }

    void utf8EncodeMatchesStandardForm()
    {
        // U+1F511 is stored as two UTF-16 units, which must be joined into one four-byte sequence
        // rather than encoded separately.
        QCOMPARE(utf8Encode(QStringLiteral(u"\u0633\U0001F511")).view(), QByteArrayView("\xD8\xB3\xF0\x9F\x94\x91"));
        QVERIFY(utf8Encode(QString()).isEmpty());
    }

    void uuidV4_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected"); // null when rejected
        // Upper-case input is accepted but returned in lower case, so one id has one spelling
        // wherever the result is used.
        QTest::newRow("upper case accepted") << QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")
                                             << QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
        QTest::newRow("variant b") << QStringLiteral("0f8fad5b-d9cb-469f-b165-70867728950e")
                                   << QStringLiteral("0f8fad5b-d9cb-469f-b165-70867728950e");
        // The first digit of the third group is the version and must be 4. The first digit of the
        // fourth is the variant: a and b pass, while the next row's c does not.
        QTest::newRow("version 1") << QStringLiteral("0f8fad5b-d9cb-169f-a165-70867728950e") << QString();
        QTest::newRow("variant c") << QStringLiteral("0f8fad5b-d9cb-469f-c165-70867728950e") << QString();
        QTest::newRow("no dashes") << QStringLiteral("0f8fad5bd9cb469fa16570867728950e") << QString();
        QTest::newRow("braces") << QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}") << QString();
        QTest::newRow("not hex") << QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950g") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void uuidV4()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        if (expected.isNull()) {
            QCOMPARE(cryptoErrorOf([&] { requireUuidV4(id, u"Item"); }),
                     QStringLiteral("invalid-input Item id must be a UUID v4"));
            // The second argument only labels the error, so the same bad id must be reported under
            // either name.
            QCOMPARE(cryptoErrorOf([&] { requireUuidV4(id, u"Collection"); }),
                     QStringLiteral("invalid-input Collection id must be a UUID v4"));
        } else {
            QCOMPARE(requireUuidV4(id, u"Item"), expected);
        }
    }

    void freshIdentifiers()
    {
        const QString item = newItemId();
        // Getting the same text back shows that a new id is already in the lower-case form.
        QCOMPARE(requireUuidV4(item, u"Item"), item);
        QVERIFY(newItemId() != item);

        const QString offer = newOfferId();
        // 22 characters is the length of 16 bytes in URL-safe base64 without padding: 128 bits at
        // 6 per character, rounded up.
        QCOMPARE(offer.size(), 22);
        for (QChar c : offer)
            QVERIFY(c.isLetterOrNumber() || c == u'-' || c == u'_');
        QVERIFY(newOfferId() != offer);
    }
};

QTEST_GUILESS_MAIN(TestEncoding)
#include "TestEncoding.moc"
