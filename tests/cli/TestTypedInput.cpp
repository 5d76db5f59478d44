// Lines typed or piped into a command: capped, read in blocks where the input can take back what a block
// read past the line, and never taking more than the line.

#include "cli/plain/TypedInput.h"

#include <QTemporaryFile>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using tamrel::cli::plain::InputLines;
using tamrel::cli::plain::kMaxTypedLineBytes;
using tamrel::cli::plain::TypedBytes;

namespace {

QByteArray text(const TypedBytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The lines read from `fd` up to its end, each by a reader of its own: one that took more than its line
// would leave the next one short.
QList<QByteArray> allLines(int fd)
{
    QList<QByteArray> lines;
    for (;;) {
        InputLines input(fd);
        const std::optional<TypedBytes> line = input.next();
        if (!line)
            return lines;
        lines.append(text(*line));
    }
}

// A descriptor that reads `bytes`: a pipe fed by a child (a pipe holds 64 KiB at most before its reader
// runs), or a file.
int inputOf(const QByteArray& bytes, bool pipe, QTemporaryFile& file)
{
    if (!pipe) {
        if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
            return -1;
        return ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_CLOEXEC);
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    if (::fork() == 0) {
        ::close(ends[0]);
        qsizetype at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::write(ends[1], bytes.constData() + at, size_t(bytes.size() - at));
            if (n <= 0)
                ::_exit(1);
            at += n;
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    return ends[0];
}

} // namespace

class TestTypedInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsLines_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<QByteArray>>("lines");
        const QByteArray atCap(qsizetype(kMaxTypedLineBytes), 'a');
        const QByteArray overCap(qsizetype(kMaxTypedLineBytes) + 1, 'b');
        QTest::newRow("nothing") << QByteArray() << QList<QByteArray>{};
        QTest::newRow("lines") << QByteArray("one\ntwo\n") << QList<QByteArray>{"one", "two"};
        QTest::newRow("CR LF and an empty line") << QByteArray("pw\r\n\nlast") << QList<QByteArray>{"pw", "", "last"};
        // Past the block size, so the line spans several reads.
        QTest::newRow("exactly at the cap") << atCap + "\nnext\n" << QList<QByteArray>{atCap, "next"};
        // The first cap + 1 bytes, for the caller to refuse; the reader stops there.
        QTest::newRow("over the cap") << overCap + "bbbb\n" << QList<QByteArray>{overCap, "bbbb"};
    }
    void readsLines()
    {
        QFETCH(QByteArray, input);
        QFETCH(QList<QByteArray>, lines);
        for (const bool pipe : {true, false}) {
            QTemporaryFile file;
            const int fd = inputOf(input, pipe, file);
            QVERIFY(fd >= 0);
            const QList<QByteArray> read = allLines(fd);
            ::close(fd);
            if (pipe)
                ::wait(nullptr);
            QCOMPARE(read.size(), lines.size());
            for (qsizetype i = 0; i < lines.size(); ++i)
                QVERIFY2(read[i] == lines[i],
                         qPrintable(QStringLiteral("%1, line %2")
                                        .arg(pipe ? QStringLiteral("pipe") : QStringLiteral("file"))
                                        .arg(i)));
        }
    }
};

QTEST_GUILESS_MAIN(TestTypedInput)
#include "TestTypedInput.moc"
