// The clipboard command and its timed clear on the real X clipboard (Xvfb). A second process of this same
// program plays the other application that copies or reads while ours owns the clipboard.

#include "host/ClipboardService.h"
#include "host/HostCommands.h"
#include "tests/host/CommandCall.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace std::chrono_literals;
using tamrel::host::ClipboardService;
using tamrel::host::CommandResult;
using tamrel::host::HostCommands;

namespace {

// The MIME type under which the copied text is marked for clipboard managers. The peer reports its
// data, and the tests expect "secret".
const QString kHint = QStringLiteral("x-kde-passwordManagerHint");

// The other application: reads commands on stdin ("copy <text>", "read") and answers one line each.
int runPeer(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    // Standard input is watched from the event loop rather than read in a blocking loop, because a
    // process that owns the X clipboard must keep handling events to hand out its text.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    auto answer = [](const QByteArray& line) {
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
        std::fputc('\n', stdout);
        // Standard output is a pipe here and would otherwise be buffered, leaving the parent
        // waiting for a line.
        std::fflush(stdout);
    };
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        // One read is taken as one command. That holds because the parent waits for the answer
        // before it sends the next, and the commands are short.
        const ssize_t size = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        // Zero means that the parent has closed the pipe, which is how Peer's destructor ends this
        // process.
        if (size <= 0) {
            QCoreApplication::quit();
            return;
        }
        const QByteArray line = QByteArray(buffer, size).trimmed();
        if (line.startsWith("copy ")) {
            QGuiApplication::clipboard()->setText(QString::fromUtf8(line.mid(5)));
            answer("copied");
        } else if (line == "read") {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            QJsonObject report{{QStringLiteral("formats"), QJsonArray::fromStringList(data->formats())},
                               {QStringLiteral("text"), data->text()},
                               {QStringLiteral("hint"), QString::fromUtf8(data->data(kHint))}};
            // The compact form has no line breaks, since the parent takes one line as the whole
            // answer.
            answer(QJsonDocument(report).toJson(QJsonDocument::Compact));
        }
    });
    // Sent once the input handler is connected, so the parent knows that the peer is up.
    answer("ready");
    return QGuiApplication::exec();
}

// Starts this program again as the other application and talks to it over pipes, one line for each
// command and one for each answer. The constructor does not wait for the process; its first line
// is "ready", and a test has to take that line before calling copy or read, or it would be
// mistaken for their answer.
class Peer
{
public:
    Peer()
    {
        // Output may arrive in pieces or several lines at once, so it is collected here and split
        // up by nextLine.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_output += m_process.readAllStandardOutput(); });
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--clipboard-peer")});
    }
    ~Peer()
    {
        // Closing its input makes the peer quit by itself; it is killed only if it has not ended
        // after five seconds.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // The next line of output; our event loop keeps running meanwhile, so we can serve the peer's requests
    // for our clipboard. Empty after a timeout.
    QByteArray nextLine()
    {
        if (!QTest::qWaitFor([this] { return m_output.contains('\n'); }, 15000))
            return {};
        const qsizetype end = m_output.indexOf('\n');
        const QByteArray line = m_output.left(end);
        // Takes the line and its line break off the buffer and leaves later lines for the next
        // call.
        m_output.remove(0, end + 1);
        return line;
    }
    bool copy(const QString& text)
    {
        m_process.write("copy " + text.toUtf8() + '\n');
        return nextLine() == "copied";
    }
    QJsonObject read()
    {
        m_process.write("read\n");
        // After a timeout the empty line parses to an empty object, so the caller's comparisons
        // fail on missing values.
        return QJsonDocument::fromJson(nextLine()).object();
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

QString clipboardText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText() ? data->text() : QString();
}

// Tells a clipboard without text from one holding an empty text; clipboardText gives an empty
// string for both.
bool clipboardHasText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

} // namespace

class TestClipboardService : public QObject
{
    Q_OBJECT

    CommandResult copy(ClipboardService& service, const QString& text)
    {
        // The registry lasts for this one call, while the service belongs to the test and must
        // stay alive until its timed clear has run.
        HostCommands commands;
        service.registerCommands(commands);
        return tamrel::test::invokeAndWait(commands, QStringLiteral("clipboard_copy"),
                                           {{QStringLiteral("text"), text}});
    }

private Q_SLOTS:
    // Gives every test and data row a known starting text, so that a refused copy can be seen to
    // have left the clipboard alone.
    void init() { QGuiApplication::clipboard()->setText(QStringLiteral("before")); }

    void lengthLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // The limit counts UTF-8 bytes: 10,000 times the two-byte "é" is exactly 20,000 and
        // passes, although one more ASCII letter is refused.
        QTest::newRow("20000 bytes") << QString(10000, u'é') << true;
        QTest::newRow("20001 bytes") << QString(10000, u'é') + u'a' << false;
        QTest::newRow("20001 ASCII") << QString(20001, u'a') << false;
    }

    void lengthLimit()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // An hour is far longer than the test, so the clear cannot interfere with the checks.
        ClipboardService service(1h);
        const CommandResult result = copy(service, text);
        QCOMPARE(result.ok, accepted);
        if (accepted) {
            QCOMPARE(clipboardText(), text);
        } else {
            QCOMPARE(result.error, QStringLiteral("too long"));
            QCOMPARE(clipboardText(), QStringLiteral("before"));
        }
    }

    void otherApplicationsSeeTheTextAndTheHint()
    {
        Peer peer;
        QCOMPARE(peer.nextLine(), QByteArray("ready"));
        ClipboardService service(1h);
        QVERIFY(copy(service, QStringLiteral("s3cret päss")).ok);

        // The peer asks our process for the text, which works because nextLine keeps our event
        // loop running while it waits.
        const QJsonObject seen = peer.read();
        QCOMPARE(seen.value(QStringLiteral("text")).toString(), QStringLiteral("s3cret päss"));
        QVERIFY(seen.value(QStringLiteral("formats")).toArray().contains(kHint));
        QCOMPARE(seen.value(QStringLiteral("hint")).toString(), QStringLiteral("secret"));
    }

    void clearsTheUnchangedText()
    {
        ClipboardService service(50ms);
        // Set up before the copy, so the signal cannot be missed.
        QSignalSpy checks(&service, &ClipboardService::clearChecked);
        QVERIFY(copy(service, QStringLiteral("A")).ok);
        QVERIFY(checks.wait());
        QCOMPARE(checks.takeFirst().at(0).toBool(), true);
        QVERIFY(!clipboardHasText());
    }

    void eachClearComparesWithItsOwnCopy_data()
    {
        // What each clear finds and does, in firing order: A's clear finds B and leaves it, B's removes it;
        // for the same text twice the first clear already removes it.
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("seen");
        QTest::newRow("A then B") << "B" << QStringList{QStringLiteral("kept B"), QStringLiteral("cleared")};
        // The first clear finds its own text "A" and empties the clipboard; the second then has
        // nothing left to compare and reports false.
        QTest::newRow("A then A") << "A" << QStringList{QStringLiteral("cleared"), QStringLiteral("kept nothing")};
    }

    void eachClearComparesWithItsOwnCopy()
    {
        QFETCH(QString, second);
        QFETCH(QStringList, seen);
        ClipboardService service(100ms);
        QStringList observed;
        // Recorded as each clear happens: both timers may fire within one pass of the event loop.
        connect(&service, &ClipboardService::clearChecked, this, [&observed](bool cleared) {
            // The signal's argument says whether the clear removed the text. If not, what is on
            // the clipboard at that moment is noted, giving "kept B" when A's clear meets B.
            observed.append(cleared ? QStringLiteral("cleared")
                                    : QStringLiteral("kept ") +
                                          (clipboardHasText() ? clipboardText() : QStringLiteral("nothing")));
        });
        QVERIFY(copy(service, QStringLiteral("A")).ok);
        QVERIFY(copy(service, second).ok);
        QTRY_COMPARE(observed.size(), 2);
        QCOMPARE(observed, seen);
        QVERIFY(!clipboardHasText());
    }

    void copyByAnotherApplication_data()
    {
        QTest::addColumn<QString>("otherText");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("other text stays") << "from the browser" << false;
        // The text alone decides, not who copied it: an "A" from the other application is removed
        // as well.
        QTest::newRow("same text is cleared") << "A" << true;
    }

    void copyByAnotherApplication()
    {
        QFETCH(QString, otherText);
        QFETCH(bool, cleared);
        Peer peer;
        QCOMPARE(peer.nextLine(), QByteArray("ready"));
        // The peer is running before the copy, so its own copy lands long before the clear.
        ClipboardService service(2s);
        QSignalSpy checks(&service, &ClipboardService::clearChecked);
        QVERIFY(copy(service, QStringLiteral("A")).ok);
        QVERIFY(peer.copy(otherText));
        // No clear may have run yet, otherwise the result below would not show how it treats the
        // peer's text.
        QCOMPARE(checks.count(), 0);
        // News of the peer's copy reaches our process through the event loop, so the new text may
        // take a moment to show.
        QTRY_COMPARE(clipboardText(), otherText);

        QVERIFY(checks.wait(10000));
        QCOMPARE(checks.takeFirst().at(0).toBool(), cleared);
        if (cleared)
            QVERIFY(!clipboardHasText());
        else
            QCOMPARE(clipboardText(), otherText);
    }
};

int main(int argc, char* argv[])
{
    // Decided before anything else, because runPeer creates its own application object and Qt Test
    // would not know the option.
    if (argc > 1 && qstrcmp(argv[1], "--clipboard-peer") == 0)
        return runPeer(argc, argv);
    QGuiApplication application(argc, argv);
    TestClipboardService test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestClipboardService.moc"
