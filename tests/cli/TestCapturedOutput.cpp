// A command's output in the agent on its way to the front, over a real socket pair.

#include "cli/AgentChannel.h"
#include "cli/CapturedOutput.h"
#include "cli/front/FrontFrames.h"

#include <QTest>

#include <future>
#include <poll.h>
#include <sys/socket.h>

using namespace tamrel::cli;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr char kEnd = '.';

struct Frames
{
    QByteArray out;
    QByteArray err;
    qsizetype largest = 0;
};

// The front's side: every frame until the test's own end mark, read while the agent's side writes.
Frames readUntilEnd(AgentChannel& front)
{
    Frames frames;
    while (std::optional<tamrel::crypto::SecretBytes> frame = front.receiveBytes(10s)) {
        const QByteArray bytes = frame->view().toByteArray();
        if (bytes == QByteArray(1, kEnd))
            break;
        frames.largest = std::max(frames.largest, bytes.size());
        (bytes.front() == front::kOutFrame ? frames.out : frames.err).append(bytes.sliced(1));
    }
    return frames;
}

struct Pair
{
    std::unique_ptr<AgentChannel> agent;
    std::unique_ptr<AgentChannel> front;
};

Pair socketPair()
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        qFatal("socketpair failed");
    return {std::make_unique<AgentChannel>(fds[0]), std::make_unique<AgentChannel>(fds[1])};
}

QString repeated(const QString& piece, qsizetype units)
{
    QString text;
    while (text.size() < units)
        text += piece;
    return text;
}

} // namespace

class TestCapturedOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Scripts compare the output with and without the agent: however it is cut into frames, the bytes are
    // those of the whole text.
    void streamedBytesAreThoseOfTheWholeText_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<qsizetype>("units");
        // Where the writer flushes once; a frame is cut there.
        QTest::addColumn<qsizetype>("flushAt");
        QTest::newRow("short") << u"id  login  Mail\n"_s << qsizetype(16) << qsizetype(0);
        QTest::newRow("Arabic, several frames") << u"بريد العمل  (أمل)\n"_s << qsizetype(3'000'000) << qsizetype(0);
        // The piece holds keys at its offsets 0 and 4: a cut after 200,005 units falls inside the first.
        QTest::newRow("cut inside a surrogate pair") << u"🔑ab🔑c"_s << qsizetype(600'000) << qsizetype(200'005);
        QTest::newRow("lone surrogates") << (u"x"_s + QChar(0xd800) + u"y"_s + QChar(0xdc00) + QChar(0xd83d))
                                         << qsizetype(300'000) << qsizetype(150'000);
    }

    void streamedBytesAreThoseOfTheWholeText()
    {
        QFETCH(QString, piece);
        QFETCH(qsizetype, units);
        QFETCH(qsizetype, flushAt);
        const QString text = repeated(piece, units);
        const QString warning = u"warning: تحذير\n"_s;
        Pair pair = socketPair();
        std::future<Frames> reading = std::async(std::launch::async, [&pair] { return readUntilEnd(*pair.front); });
        {
            CapturedOutput output;
            output.streamTo(*pair.agent);
            output.err() << warning;
            output.out() << QStringView(text).first(flushAt);
            output.out().flush();
            for (qsizetype at = flushAt; at < text.size(); at += 5000)
                output.out() << QStringView(text).sliced(at, std::min<qsizetype>(5000, text.size() - at));
            QVERIFY(output.sendTo(*pair.agent));
        }
        QVERIFY(pair.agent->sendBytes(QByteArray(1, kEnd)));
        const Frames frames = reading.get();
        QCOMPARE(frames.out, text.toUtf8());
        QCOMPARE(frames.err, warning.toUtf8());
        QCOMPARE_LE(frames.largest, AgentChannel::kMaxFrameBytes);
    }

    // A command the agent declines after it began to read its command line is run again by the front:
    // nothing of it may have reached the terminal.
    void nothingIsSentBeforeStreamingStarts()
    {
        Pair pair = socketPair();
        CapturedOutput output;
        const QString text = repeated(u"usage: list\n"_s, 500'000);
        output.out() << text;
        output.err() << u"usage"_s;
        output.out().flush();
        pollfd watch{pair.front->fd(), POLLIN, 0};
        QCOMPARE(::poll(&watch, 1, 0), 0);
        const QJsonObject taken = output.take(u"done"_s);
        QCOMPARE(taken.value(u"out"_s).toString(), text);
        QCOMPARE(taken.value(u"err"_s).toString(), u"usage"_s);
    }

    void aFrontThatWentAwayFailsTheSend()
    {
        Pair pair = socketPair();
        pair.front.reset();
        CapturedOutput output;
        output.streamTo(*pair.agent);
        output.out() << repeated(u"line\n"_s, 1'000'000);
        QVERIFY(!output.sendTo(*pair.agent));
    }
};

QTEST_GUILESS_MAIN(TestCapturedOutput)
#include "TestCapturedOutput.moc"
