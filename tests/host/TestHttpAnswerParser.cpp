// Reading one HTTP/1.x answer from raw connection bytes: framing, interim answers, cut-off connections and
// the answer limit. Each case is fed whole, one byte at a time and in small pieces.

#include "host/HttpAnswerParser.h"

#include <QTest>

using tamrel::host::HttpAnswerParser;
using tamrel::host::TransportFailure;
using State = HttpAnswerParser::State;

// Makes the types known to Qt's meta-type system, through which addColumn, newRow and QFETCH pass
// table values. The macro belongs at global scope, outside any namespace.
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(TransportFailure)

class TestHttpAnswerParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The status and body columns are compared only for rows that end in State::Complete. In the
    // other rows they merely fill the column, so a 200 beside State::Failed asserts nothing.
    void readsOneAnswer_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("closed"); // the connection ends after the bytes
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<State>("state");
        QTest::addColumn<int>("status"); // of a complete answer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<TransportFailure>("failure");

        // 1 MiB, far above the longest input here of about 70 KiB, so rows using it cannot fail
        // because of the answer limit.
        const qint64 big = 1 << 20;
        const auto none = TransportFailure::None;
        const QByteArray sized = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
        QTest::newRow("content length") << sized << false << big << State::Complete << 200 << QByteArray("hello")
                                        << none;
        QTest::newRow("bytes after the answer ignored")
            << sized + "HTTP/1.1 500 X\r\n\r\n"
            << false << big << State::Complete << 200 << QByteArray("hello") << none;
        // The sizes 5 and 6 give "hello" and " world", 11 bytes together. The extension ";x=y" and
        // the trailer must be consumed without reaching the body, and the answer ends only at the
        // blank line after the trailer.
        QTest::newRow("chunked, extension and trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n6\r\n world\r\n"
                          "0\r\nX-Trailer: 1\r\n\r\n")
            << false << big << State::Complete << 200 << QByteArray("hello world") << none;
        // With neither a length nor chunks, only finish() can tell the parser that the body is
        // whole.
        QTest::newRow("body up to the end of the connection") << QByteArray("HTTP/1.0 200 OK\r\n\r\nabc") << true << big
                                                              << State::Complete << 200 << QByteArray("abc") << none;
        QTest::newRow("interim answer skipped")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok") << false
            << big << State::Complete << 201 << QByteArray("ok") << none;
        // Complete at the blank line, although no length is given and the connection stays open.
        // Treated like the row above that reads to the end of the connection, it would wait for a
        // close.
        QTest::newRow("204 has no body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << big
                                         << State::Complete << 204 << QByteArray() << none;
        QTest::newRow("bare LF line ends") << QByteArray("HTTP/1.1 404 Not Found\nContent-Length: 2\n\nno") << false
                                           << big << State::Complete << 404 << QByteArray("no") << none;
        // Three of five body bytes have come and the connection is still open, so this is neither
        // an answer nor a failure. A close at such a point gives Dropped, as in "closed inside a
        // sized body".
        QTest::newRow("waiting for the rest") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel") << false
                                              << big << State::Incomplete << 200 << QByteArray() << none;

        const auto dropped = TransportFailure::Dropped;
        // Nothing is fed here, so finish() alone must produce the failure.
        QTest::newRow("closed before any byte")
            << QByteArray() << true << big << State::Failed << 0 << QByteArray() << dropped;
        QTest::newRow("closed inside the headers") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << true << big
                                                   << State::Failed << 200 << QByteArray() << dropped;
        QTest::newRow("closed inside a sized body")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n{\"ok\":") << true << big << State::Failed
            << 200 << QByteArray() << dropped;
        // The one chunk is whole, but the zero-size chunk is missing. Unlike an unframed body, a
        // chunked one is not completed by the connection's end.
        QTest::newRow("closed before the last chunk")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n") << true << big
            << State::Failed << 200 << QByteArray() << dropped;

        const auto malformed = TransportFailure::Malformed;
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << false << big << State::Failed << 0
                                  << QByteArray() << malformed;
        // Taking either value would leave the end of the body in doubt, so differing lengths fail
        // the answer instead of the first or last one winning.
        QTest::newRow("conflicting lengths")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc") << false << big
            << State::Failed << 200 << QByteArray() << malformed;
        QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << false << big
                                         << State::Failed << 200 << QByteArray() << malformed;
        QTest::newRow("compressed transfer") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n")
                                             << false << big << State::Failed << 200 << QByteArray() << malformed;
        // Common number conversions accept a leading plus sign, but a chunk size consists of
        // hexadecimal digits only.
        QTest::newRow("unreadable chunk size")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n+5\r\nhello\r\n") << false << big
            << State::Failed << 200 << QByteArray() << malformed;
        // After the two bytes "he" a line end must follow; the parser finds "l" and must not
        // search ahead for the next line.
        QTest::newRow("chunk longer than its size")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhello\r\n0\r\n\r\n") << false
            << big << State::Failed << 200 << QByteArray() << malformed;
        // Every line is capped whole or split, and the cap is met before the line's end arrives.
        const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        QTest::newRow("chunk-size line over its cap")
            << chunkedHead + "5;" + QByteArray(1100, 'x') + "\r\nhello\r\n0\r\n\r\n"
            << false << big << State::Failed << 200 << QByteArray() << malformed;
        // No line end ever comes, so the parser must fail on the length alone. Waiting for the end
        // would leave it Incomplete while the input grew.
        QTest::newRow("endless line after chunk data") << chunkedHead + "2\r\nok" + QByteArray(2000, ' ') << false
                                                       << big << State::Failed << 200 << QByteArray() << malformed;
        // The trailer is far below the 1 MiB limit, so the expected failure is Malformed from the
        // cap on the section and not TooLarge.
        QTest::newRow("endless trailer") << chunkedHead + "2\r\nok\r\n0\r\nX-Trailer: " + QByteArray(70 * 1024, 'a') +
                                                "\r\n\r\n"
                                         << false << big << State::Failed << 200 << QByteArray() << malformed;
        QTest::newRow("endless header section")
            << QByteArray("HTTP/1.1 200 OK\r\nX-Padding: ") + QByteArray(70 * 1024, 'a') << false << big
            << State::Failed << 200 << QByteArray() << malformed;

        const auto tooLarge = TransportFailure::TooLarge;
        // The limit counts the status line and headers as well as the body: `sized` is 38 bytes of
        // head and 5 of body, so 43 passes and 42 in the next row fails.
        QTest::newRow("exactly at the limit")
            << sized << false << qint64(sized.size()) << State::Complete << 200 << QByteArray("hello") << none;
        QTest::newRow("one byte over the limit")
            << sized << false << qint64(sized.size() - 1) << State::Failed << 200 << QByteArray() << tooLarge;
        // The wire holds 61 bytes against a limit of 43. The 18 extra bytes come after the
        // answer's end and must not turn it into TooLarge.
        QTest::newRow("bytes after the answer not counted")
            << sized + "HTTP/1.1 500 X\r\n\r\n"
            << false << qint64(sized.size()) << State::Complete << 200 << QByteArray("hello") << none;
        // The limit is met at the same byte however the bytes arrive, before the line it cuts is judged.
        QTest::newRow("limit inside an unreadable status line")
            << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << false << qint64(10) << State::Failed << 0 << QByteArray()
            << tooLarge;
        // Refused on the header alone, before any of the announced body.
        QTest::newRow("announced length over the limit")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n") << false << qint64(999) << State::Failed
            << 200 << QByteArray() << tooLarge;
        // The size is hexadecimal: 400 means 1024 bytes, over the limit of 1000 before any chunk
        // data arrives. Read as decimal it would fit, and the row would stay Incomplete.
        QTest::newRow("chunk over the limit")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n400\r\n") << false << qint64(1000)
            << State::Failed << 200 << QByteArray() << tooLarge;
    }

    void readsOneAnswer()
    {
        QFETCH(QByteArray, wire);
        QFETCH(bool, closed);
        QFETCH(qint64, limit);
        QFETCH(State, state);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(TransportFailure, failure);

        // Whole, one byte at a time, and in pieces that straddle the end of the headers, of the body and of the caps.
        for (const qsizetype piece : {wire.size(), qsizetype(1), qsizetype(7), qsizetype(1024)}) {
            HttpAnswerParser parser(limit);
            // For an empty wire the first piece size is 0, but the loop body is then never
            // entered, so the zero step does no harm. Feeding goes on after the parser has
            // completed or failed, so later bytes must not change the result. The last piece may
            // be shorter: 43 bytes in sevens are six full pieces and one single byte.
            for (qsizetype i = 0; i < wire.size(); i += piece)
                parser.feed(QByteArrayView(wire).sliced(i, qMin(piece, wire.size() - i)));
            // finish() reports the end of the connection, and is left out for rows where the
            // connection stays open, since it would turn a waiting parser into a failed one.
            if (closed)
                parser.finish();
            QCOMPARE(parser.state(), state);
            QCOMPARE(parser.failure(), failure);
            if (state == State::Complete) {
                QCOMPARE(parser.status(), status);
                QCOMPARE(parser.body(), body);
            }
            // A failure must carry a message as well as its kind. Otherwise received() must stay
            // within the limit, which for the 61-byte row means that bytes after the answer are
            // left out of the count.
            if (state == State::Failed)
                QVERIFY(!parser.error().isEmpty());
            else
                QVERIFY(parser.received() <= limit);
        }
    }

    // Only an answer whose end is known from its framing, and after which nothing came, leaves the connection
    // free for another request.
    void tellsWhetherTheConnectionCanCarryMore_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("closed");
        // The expected value is independent of success: several rows below are complete answers on
        // a connection that still cannot be used again.
        QTest::addColumn<bool>("reusable");
        const QByteArray sized = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
        QTest::newRow("sized") << sized << false << true;
        QTest::newRow("chunked") << QByteArray(
                                        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n")
                                 << false << true;
        // The status alone fixes the end of this answer, so it counts as framed even without a
        // length.
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << true;
        QTest::newRow("after an interim answer")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << false
            << true;
        QTest::newRow("keep-alive asked")
            << QByteArray("HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n") << false << true;
        QTest::newRow("close asked") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n")
                                     << false << false;
        // The Connection header is a comma-separated list compared without regard to case, so
        // "CLOSE" counts even in second place.
        QTest::newRow("close among options")
            << QByteArray("HTTP/1.1 200 OK\r\nConnection: Upgrade, CLOSE\r\nContent-Length: 0\r\n\r\n") << false
            << false;
        // The body has a length, but an HTTP/1.0 connection closes after the answer unless
        // keep-alive is agreed, and this answer does not mention it.
        QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello") << false << false;
        QTest::newRow("body up to the end of the connection")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\nabc") << true << false;
        // Stray bytes would be taken for the start of the next answer. Fed one byte at a time, the
        // parser is reusable after "hello", as in the "sized" row, and must withdraw that when the
        // next byte arrives.
        QTest::newRow("bytes after the answer") << sized + "HTTP/1.1 200 OK\r\n" << false << false;
        QTest::newRow("incomplete") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel") << false << false;
    }

    void tellsWhetherTheConnectionCanCarryMore()
    {
        QFETCH(QByteArray, wire);
        QFETCH(bool, closed);
        QFETCH(bool, reusable);
        // No piece of 1024 here: every wire in this table is shorter, so it would only repeat the
        // whole feed.
        for (const qsizetype piece : {wire.size(), qsizetype(1), qsizetype(7)}) {
            HttpAnswerParser parser(1 << 20);
            for (qsizetype i = 0; i < wire.size(); i += piece)
                parser.feed(QByteArrayView(wire).sliced(i, qMin(piece, wire.size() - i)));
            if (closed)
                parser.finish();
            QCOMPARE(parser.connectionReusable(), reusable);
        }
    }
};

// The parser works on bytes alone, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestHttpAnswerParser)
#include "TestHttpAnswerParser.moc"
