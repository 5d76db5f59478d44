// The cache file commands on real files under a temporary $XDG_DATA_HOME.

#include "host/CacheFile.h"
#include "host/HostCommands.h"
#include "tests/host/CommandCall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using tamrel::host::CacheFile;
using tamrel::host::CommandResult;
using tamrel::host::HostCommands;
using tamrel::test::invokeAndWait;

namespace {

// Permission bits of the path, setuid, setgid and sticky included, with the file type masked off
// so that the result compares directly with values such as 0600. A failed stat gives 0, which none
// of the tests expects, so a missing path fails the comparison. A symbolic link reports the mode
// of its target.
mode_t modeOf(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// A failed check here returns from this helper only: the failure is recorded, but the calling test
// runs on. Earlier content is truncated, and the file is closed on return, so the bytes are on
// disk for the next step.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The marker keeps a file that cannot be opened apart from an empty one, which matters where a
// test expects empty content.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// All tests share one temporary home, one command registry and one CacheFile, set up once by
// initTestCase. What separates them is init, which Qt Test runs before every test function and
// every data row and which deletes the data directory. A test therefore starts without the
// application folder and has to create it itself before planting files there.
class TestCacheFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // The expected paths are put together here from the temporary home, not asked from CacheFile,
    // so that the tests check where it puts its files.
    QString m_folder;
    QString m_cachePath;
    QString m_temporaryPath;
    HostCommands m_commands;
    CacheFile m_cache; // resolves the folder from the environment at every call

    // Calls a command by its registered name with JSON arguments and waits for its reply. The
    // default is an empty object, which missingValueIsAnArgumentError relies on.
    CommandResult run(const QString& name, const QJsonObject& arguments = {})
    {
        return invokeAndWait(m_commands, name, arguments);
    }
    CommandResult write(const QString& value)
    {
        return run(QStringLiteral("cache_write"), {{QStringLiteral("value"), value}});
    }
    // Temporary files left in the folder, stale or not.
    QStringList temporaries() const
    {
        // The filters take in directories, hidden names and special files such as dangling links,
        // so a leftover of another kind than a regular file is listed too. A folder that does not
        // exist gives an empty list.
        return QDir(m_folder).entryList({QStringLiteral("*.tmp")}, QDir::AllEntries | QDir::System | QDir::Hidden);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure in initTestCase makes Qt Test skip the test functions, so none of them runs
        // without a valid temporary home.
        QVERIFY(m_home.isValid());
        // A subdirectory rather than the home itself, so that init can delete it whole while files
        // placed beside it, such as "victim", stay outside the cache's reach.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        m_folder = m_home.filePath(QStringLiteral("data/com.tamrel.desktop"));
        m_cachePath = m_folder + QStringLiteral("/vault-cache.json");
        m_temporaryPath = m_folder + QStringLiteral("/vault-cache.tmp");
        m_cache.registerCommands(m_commands);
    }

    // Removes the application folder along with its contents. Links are deleted without following
    // them, and a directory that does not exist yet is no error.
    void init() { QDir(m_home.filePath(QStringLiteral("data"))).removeRecursively(); }

    void firstReadIsNullAndMakesAPrivateFolder()
    {
        const CommandResult result = run(QStringLiteral("cache_read"));
        QVERIFY2(result.ok, qPrintable(result.error));
        // Null stands for "no cache file"; an empty file reads as an empty string instead.
        QVERIFY(result.value.isNull());
        QVERIFY(QFileInfo(m_folder).isDir());
        // Reading creates the folder but must not create a cache file in it.
        QVERIFY(QDir(m_folder).isEmpty());
        QCOMPARE(modeOf(m_folder), mode_t(0700));
        QCOMPARE(m_cache.folder(), m_folder);
    }

    void writeThenReadGivesTheText_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("empty text is a file, not null") << QString();
        QTest::newRow("json") << QStringLiteral("{\"format\":1}");
        QTest::newRow("non-Latin text") << QStringLiteral("خزنة 🔐 vault");
    }

    void writeThenReadGivesTheText()
    {
        QFETCH(QString, value);
        const CommandResult written = write(value);
        QVERIFY2(written.ok, qPrintable(written.error));
        QVERIFY(written.value.isNull());
        // Compared with the bytes on disk, so a write and a read that shared the same encoding
        // mistake could not cancel each other out.
        QCOMPARE(contents(m_cachePath), value.toUtf8());
        QCOMPARE(modeOf(m_cachePath), mode_t(0600));
        QCOMPARE(temporaries(), QStringList());

        const CommandResult read = run(QStringLiteral("cache_read"));
        QVERIFY2(read.ok, qPrintable(read.error));
        // A null QString equals an empty one, so for the empty row the comparison below would pass
        // even on a null answer. This check is what tells the two apart.
        QVERIFY(read.value.isString());
        QCOMPARE(read.value.toString(), value);
    }

    void sizeLimits()
    {
        // Exactly 64 MiB is written and read back; one byte more is refused and leaves the file alone.
        // The command bodies directly: the texts are large enough without the JSON copies.
        QVERIFY(m_cache.write(QString(CacheFile::maxBytes, u'a')).ok);
        QCOMPARE(QFileInfo(m_cachePath).size(), CacheFile::maxBytes);
        QCOMPARE(m_cache.read().value.toString().size(), CacheFile::maxBytes);

        // A short known text replaces the large file, so that the refused write below can be seen
        // to have changed nothing.
        QVERIFY(write(QStringLiteral("previous")).ok);
        // 64 MiB characters, one of them two bytes long: the limit counts bytes.
        const CommandResult refused = m_cache.write(QString(CacheFile::maxBytes - 1, u'a') + u'é');
        // 67,108,863 one-byte characters and a two-byte "é" make 67,108,865 bytes, one over the
        // limit, although the character count is exactly 67,108,864.
        QVERIFY(!refused.ok);
        QCOMPARE(refused.error, QStringLiteral("value too large"));
        QCOMPARE(contents(m_cachePath), QByteArray("previous"));
        QCOMPARE(temporaries(), QStringList());
    }

    void oversizedFileReadsAsNullAndStays()
    {
        QVERIFY(QDir().mkpath(m_folder));
        QFile file(m_cachePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Growing the file by resize gives it the size of one byte over the limit without building
        // that much text in memory.
        QVERIFY(file.resize(CacheFile::maxBytes + 1));
        file.close();

        const CommandResult result = run(QStringLiteral("cache_read"));
        QVERIFY2(result.ok, qPrintable(result.error));
        // Too large counts as having no cache: the command succeeds with null, unlike invalid
        // UTF-8, which is an error. The file keeps its size, so the read neither deletes nor cuts
        // it.
        QVERIFY(result.value.isNull());
        QCOMPARE(QFileInfo(m_cachePath).size(), CacheFile::maxBytes + 1);
    }

    void invalidUtf8FailsToRead()
    {
        QVERIFY(QDir().mkpath(m_folder));
        // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8. The text around them is well
        // formed, so only the encoding can make the read fail.
        writeFile(m_cachePath, QByteArray("{\"x\":\"\xff\xfe\"}"));
        const CommandResult result = run(QStringLiteral("cache_read"));
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
    }

    // The byte forms carry the file as it is, with the same checks as the text forms.
    void byteFormsRoundTripAndCheck()
    {
        QByteArray answer;
        // Starts from a failure, so a command that gives no reply cannot pass for a success. The
        // callback fills a local variable that is returned straight away, so the reply has to come
        // before invokeBytes returns.
        const auto runBytes = [this, &answer](const QString& name, const QByteArray& payload) {
            CommandResult result = CommandResult::failure(QStringLiteral("no reply"));
            m_commands.invokeBytes(name, {}, payload, [&result](CommandResult reply) { result = std::move(reply); });
            return result;
        };
        CommandResult read = runBytes(QStringLiteral("cache_read"), {});
        QVERIFY2(read.ok, qPrintable(read.error));
        // Without a cache file the read succeeds and leaves the bytes unset, the counterpart of
        // null in the text form.
        QVERIFY(!read.bytes);

        const QByteArray text = QStringLiteral("خزنة 🔐 vault").toUtf8();
        QVERIFY(runBytes(QStringLiteral("cache_write"), text).ok);
        QCOMPARE(contents(m_cachePath), text);
        QCOMPARE(modeOf(m_cachePath), mode_t(0600));
        read = runBytes(QStringLiteral("cache_read"), {});
        // The bytes must be present before the next line dereferences them.
        QVERIFY(read.ok && read.bytes);
        QCOMPARE(*read.bytes, text);

        // Written past the command, since the point is what a read makes of bad bytes already on
        // disk.
        writeFile(m_cachePath, QByteArray("{\"x\":\"\xff\xfe\"}"));
        QVERIFY(!runBytes(QStringLiteral("cache_read"), {}).ok);
        QVERIFY(!runBytes(QStringLiteral("cache_delete"), {}).ok); // no byte form: refused by name
    }

    // "cache_read_start" answers the first bytes only, so what lies further on is never read: neither its
    // size nor its encoding matters. A character cut by the limit is left out rather than failing the check.
    void startReadStopsAtItsLimit_data()
    {
        // The rows are measured in bytes. The head is 20 bytes long, as its four Arabic letters
        // take two each, and the filler brings the two together to exactly the limit.
        const qsizetype limit = CacheFile::startBytes;
        const QByteArray head = QStringLiteral("{\"email\":\"خزنة\",").toUtf8();
        const QByteArray filler(limit - head.size(), 'x');
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("answer"); // "<failure>": the read fails
        QTest::newRow("short file, whole") << head << head;
        // The invalid bytes begin right at the limit, so a read that went even one byte further
        // and checked it would fail.
        QTest::newRow("long file, its start")
            << head + filler + "\xff\xfe" + QByteArray(3 * limit, 'y') << head + filler;
        // The four-byte character begins one byte before the limit. Only its first byte fits, so
        // the expected answer is one byte shorter than the limit.
        QTest::newRow("character cut by the limit")
            << head + filler.chopped(1) + "🔐" + QByteArray(limit, 'y') << head + filler.chopped(1);
        // Here the four bytes of the character end exactly at the limit, so it is complete and
        // must be kept; the answer is as long as the limit.
        QTest::newRow("character ending at the limit")
            << head + filler.chopped(4) + "🔐" + "tail" << head + filler.chopped(4) + "🔐";
        // The bad byte comes first, so it cannot be mistaken for a character cut at the end, and
        // the read has to fail.
        QTest::newRow("not UTF-8 within the start") << "\xff" + head + filler << QByteArray("<failure>");
    }

    void startReadStopsAtItsLimit()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, answer);
        QVERIFY(QDir().mkpath(m_folder));
        writeFile(m_cachePath, file);
        CommandResult result = CommandResult::failure(QStringLiteral("no reply"));
        m_commands.invokeBytes(QStringLiteral("cache_read_start"), {}, {},
                               [&result](CommandResult reply) { result = std::move(reply); });
        // The marker from the data rows means that an error is expected. Returning here ends this
        // row only.
        if (answer == "<failure>") {
            QVERIFY(!result.ok);
            return;
        }
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(result.bytes);
        QCOMPARE(*result.bytes, answer);
    }

    // The same text again leaves the file as it is (same inode, same time stamp, nothing written); another
    // text, or a file that is not private, is replaced.
    void sameTextLeavesTheFileUntouched()
    {
        // A file replaced by rename shows as a new inode, and one rewritten in place shows in its
        // modification time, so the pair catches both ways of writing.
        const auto identity = [this] {
            struct stat status = {};
            ::stat(QFile::encodeName(m_cachePath).constData(), &status);
            return std::pair(status.st_ino, status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec);
        };
        const QString text = QStringLiteral("{\"format\":1,\"items\":[]}");
        QVERIFY(write(text).ok);
        const auto first = identity();
        QTest::qWait(20); // a rewrite would show in the nanosecond time stamp
        QVERIFY(write(text).ok);
        QCOMPARE(identity(), first);
        QCOMPARE(temporaries(), QStringList());

        // One more character changes the size as well as the content; the next case changes the
        // content alone.
        const QString longer = text + u' ';
        QVERIFY(write(longer).ok);
        QVERIFY(identity() != first);
        QCOMPARE(contents(m_cachePath), longer.toUtf8());

        QString sameSize = longer;
        // Replaces the quote at index 1, so the length stays the same and a comparison of sizes
        // alone would take the text for unchanged.
        sameSize[1] = u'F';
        const auto before = identity();
        QVERIFY(write(sameSize).ok);
        QVERIFY(identity() != before);
        QCOMPARE(contents(m_cachePath), sameSize.toUtf8());

        // Makes the mode 0604. The text written next is the one already there, so only the
        // permissions can cause the replacement that brings back 0600.
        QVERIFY(QFile::setPermissions(m_cachePath,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        QVERIFY(write(sameSize).ok);
        QCOMPARE(modeOf(m_cachePath), mode_t(0600));
    }

    void staleTemporariesAreSweptByAWrite()
    {
        QVERIFY(QDir().mkpath(m_folder));
        // Longer than the text written below: if this file were reused without being emptied, its
        // tail would show in the cache file.
        writeFile(m_temporaryPath, QByteArray("a much longer half-written text"));
        QVERIFY(QFile::setPermissions(m_temporaryPath,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        // The second form of temporary name, with a hexadecimal part between the stem and the
        // suffix; the sweep has to find both forms.
        writeFile(m_folder + QStringLiteral("/vault-cache.00000000deadbeef.tmp"), QByteArray("crashed"));
        QVERIFY(write(QStringLiteral("new")).ok);
        QCOMPARE(contents(m_cachePath), QByteArray("new"));
        QCOMPARE(modeOf(m_cachePath), mode_t(0600));
        QCOMPARE(temporaries(), QStringList());
    }

    void failedRenameKeepsThePreviousFileAndNoTemporary()
    {
        // A directory in the cache file's place makes the rename fail whatever the user's rights.
        QVERIFY(QDir().mkpath(m_cachePath + QStringLiteral("/occupied")));
        const CommandResult result = write(QStringLiteral("text"));
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        // The directory is still in place, so the failed write did not clear the way by removing
        // it.
        QVERIFY(QFileInfo(m_cachePath).isDir());
        QCOMPARE(temporaries(), QStringList());
    }

    // Writers in separate threads, each with its own CacheFile as separate processes would have, and a
    // reader beside them: every write succeeds and every read is one whole value.
    void concurrentWritersNeverInterleave()
    {
        constexpr int writers = 4;
        constexpr int writesEach = 20;
        constexpr qsizetype length = 256 * 1024;
        QVERIFY(QDir().mkpath(m_folder));
        // The threads only count, and the checks are made on the main thread after the joins: a
        // failed QVERIFY returns from the function it stands in, which would not end the test from
        // inside a thread.
        std::atomic<int> failedWrites = 0;
        std::atomic<int> brokenReads = 0;
        std::atomic<int> wholeReads = 0;
        std::atomic<bool> writing = true;
        // One character per write, three UTF-8 bytes each: a mixed or cut text shows.
        const auto valueOf = [](int writer, int round) {
            // Each write gets its own character: writer 2 in round 5 gives 0x4E00 + 205 = 0x4ECD.
            // Rounds stay below 100, so no two writes share one, and the highest, 0x4F3F, is still
            // in the three-byte range.
            return QString(length, QChar(0x4E00 + writer * 100 + round));
        };
        const auto isWhole = [](const QString& text) {
            // The length is checked first, which also keeps at(0) away from an empty text.
            return text.size() == length && text.count(text.at(0)) == length;
        };

        std::thread reader([&] {
            const CacheFile cache(m_folder);
            while (writing) {
                const CommandResult read = cache.read();
                // A null answer only means that no writer has finished yet, so it counts neither
                // as broken nor as whole.
                if (!read.ok || (read.value.isString() && !isWhole(read.value.toString())))
                    ++brokenReads;
                else if (read.value.isString())
                    ++wholeReads;
            }
        });
        std::vector<std::thread> threads;
        for (int writer = 0; writer < writers; ++writer) {
            // The writer number is captured by value because the loop changes it while the threads
            // run. What is captured by reference outlives them, as they are joined below.
            threads.emplace_back([&, writer] {
                const CacheFile cache(m_folder);
                for (int round = 0; round < writesEach; ++round) {
                    if (!cache.write(valueOf(writer, round)).ok)
                        ++failedWrites;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        // Cleared only after the writers are joined, so the reader keeps reading for as long as
        // there are writes. Joining the reader before this would never return.
        writing = false;
        reader.join();

        QCOMPARE(failedWrites.load(), 0);
        QCOMPARE(brokenReads.load(), 0);
        const CommandResult last = m_cache.read();
        QVERIFY(last.ok);
        // Which writer came last is not determined, so any whole value will do. A null answer
        // turns into an empty text and fails here.
        QVERIFY(isWhole(last.value.toString()));
        QCOMPARE(temporaries(), QStringList());
    }

    // Whatever sits at the file names beforehand is replaced, never written through.
    void writeNeverFollowsPlantedLinks_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("link at the fixed temporary") << QStringLiteral("vault-cache.tmp");
        QTest::newRow("link at a temporary name") << QStringLiteral("vault-cache.0123456789abcdef.tmp");
        QTest::newRow("link at the copy") << QStringLiteral("vault-cache.json");
    }

    void writeNeverFollowsPlantedLinks()
    {
        QFETCH(QString, planted);
        QVERIFY(QDir().mkpath(m_folder));
        const QString victim = m_home.filePath(QStringLiteral("victim"));
        // Lies outside the directory that init deletes, so it is written afresh for each row.
        writeFile(victim, QByteArray("keep me"));
        QVERIFY(QFile::link(victim, QDir(m_folder).filePath(planted)));

        const CommandResult result = write(QStringLiteral("new"));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(contents(victim), QByteArray("keep me"));
        // Reading the contents would follow a link, so the path itself has to be checked as well.
        QVERIFY(!QFileInfo(m_cachePath).isSymLink());
        QCOMPARE(contents(m_cachePath), QByteArray("new"));
        QCOMPARE(modeOf(m_cachePath), mode_t(0600));
        QCOMPARE(temporaries(), QStringList());
    }

    // Anything but a regular file at the copy fails the read at once (the engine then has no copy).
    void readRefusesWhatIsNotARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << QStringLiteral("fifo");
        QTest::newRow("symbolic link") << QStringLiteral("link");
        QTest::newRow("directory") << QStringLiteral("directory");
    }

    void readRefusesWhatIsNotARegularFile()
    {
        QFETCH(QString, kind);
        QVERIFY(QDir().mkpath(m_folder));
        const QByteArray nativeCache = QFile::encodeName(m_cachePath);
        if (kind == QStringLiteral("fifo")) {
            // Opening a FIFO for reading normally blocks until a writer opens it, which is the
            // hang that the separate thread guards against.
            QCOMPARE(::mkfifo(nativeCache.constData(), 0600), 0);
        } else if (kind == QStringLiteral("link")) {
            const QString victim = m_home.filePath(QStringLiteral("victim"));
            // An ordinary readable file with valid text, so that the link itself is the only
            // ground for refusing.
            writeFile(victim, QByteArray("{\"not\":\"ours\"}"));
            QVERIFY(QFile::link(victim, m_cachePath));
        } else {
            QVERIFY(QDir().mkpath(m_cachePath));
        }

        // On a thread of its own, so a read that blocks shows as a failure instead of a hung test.
        std::promise<CommandResult> promise;
        std::future<CommandResult> answer = promise.get_future();
        std::thread reader([this, &promise] { promise.set_value(m_cache.read()); });
        // Kept in a variable instead of checked at once: a failed QVERIFY would return before the
        // join, and destroying a thread that is still joinable ends the program.
        const bool answered = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!answered) {
            // A writer end releases a reader stuck in open().
            const int release = ::open(nativeCache.constData(), O_WRONLY | O_NONBLOCK);
            // The non-blocking open fails when no reader is waiting on the FIFO, and then there is
            // nothing to close.
            if (release >= 0)
                ::close(release);
        }
        reader.join();
        QVERIFY2(answered, "cache_read blocked");
        const CommandResult result = answer.get();
        QVERIFY(!result.ok);
        // The same message, with the full path, is expected for all three kinds.
        QCOMPARE(result.error, QStringLiteral("cannot read %1: not a regular file").arg(m_cachePath));
    }

    void writeMakesAnOpenFolderPrivate()
    {
        QVERIFY(QDir().mkpath(m_folder));
        // The folder exists beforehand with mode 0755, so the write has to tighten it and not
        // merely create it with the right mode.
        QCOMPARE(::chmod(QFile::encodeName(m_folder).constData(), 0755), 0);
        QVERIFY(write(QStringLiteral("copy")).ok);
        QCOMPARE(modeOf(m_folder), mode_t(0700));
    }

    void deleteRemovesBothFiles()
    {
        // Neither present: still null.
        QVERIFY(run(QStringLiteral("cache_delete")).ok);

        QVERIFY(write(QStringLiteral("copy")).ok);
        // Both forms of temporary name are planted, and the delete has to remove them together
        // with the cache file.
        writeFile(m_temporaryPath, QByteArray("stale"));
        writeFile(m_folder + QStringLiteral("/vault-cache.00000000deadbeef.tmp"), QByteArray("stale"));
        const CommandResult result = run(QStringLiteral("cache_delete"));
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(result.value.isNull());
        QVERIFY(!QFileInfo::exists(m_cachePath));
        QCOMPARE(temporaries(), QStringList());
        QVERIFY(run(QStringLiteral("cache_read")).value.isNull());
    }

    void deleteStopsAtTheTemporaryFile()
    {
        QVERIFY(write(QStringLiteral("copy")).ok);
        // A non-empty directory cannot be unlinked: the first failure stops the command.
        QVERIFY(QDir().mkpath(m_temporaryPath + QStringLiteral("/inside")));
        const CommandResult result = run(QStringLiteral("cache_delete"));
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        // The copy is still there, which shows that the command removes the temporary files before
        // the cache file.
        QCOMPARE(contents(m_cachePath), QByteArray("copy"));
    }

    void missingValueIsAnArgumentError()
    {
        const CommandResult result = run(QStringLiteral("cache_write"));
        QVERIFY(!result.ok);
        QCOMPARE(result.error, QStringLiteral("invalid args `value` for command `cache_write`: missing"));
        // The argument is checked before the disk is touched: not even the folder has been made.
        QVERIFY(!QFileInfo::exists(m_folder));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCacheFile)
#include "TestCacheFile.moc"
