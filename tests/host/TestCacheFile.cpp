// The cache file commands on real files under a temporary $XDG_DATA_HOME.

#include "host/CacheFile.h"
#include "host/HostCommands.h"
#include "tests/host/CommandCall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using tamrel::host::CacheFile;
using tamrel::host::CommandResult;
using tamrel::host::HostCommands;
using tamrel::test::invokeAndWait;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestCacheFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_folder;
    QString m_cachePath;
    QString m_temporaryPath;
    HostCommands m_commands;
    CacheFile m_cache; // resolves the folder from the environment at every call

    CommandResult run(const QString& name, const QJsonObject& arguments = {})
    {
        return invokeAndWait(m_commands, name, arguments);
    }
    CommandResult write(const QString& value)
    {
        return run(QStringLiteral("cache_write"), {{QStringLiteral("value"), value}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        m_folder = m_home.filePath(QStringLiteral("data/com.tamrel.desktop"));
        m_cachePath = m_folder + QStringLiteral("/vault-cache.json");
        m_temporaryPath = m_folder + QStringLiteral("/vault-cache.tmp");
        m_cache.registerCommands(m_commands);
    }

    void init() { QDir(m_home.filePath(QStringLiteral("data"))).removeRecursively(); }

    void firstReadIsNullAndMakesAPrivateFolder()
    {
        const CommandResult result = run(QStringLiteral("cache_read"));
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(result.value.isNull());
        QVERIFY(QFileInfo(m_folder).isDir());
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
        QCOMPARE(contents(m_cachePath), value.toUtf8());
        QCOMPARE(modeOf(m_cachePath), mode_t(0600));
        QVERIFY(!QFileInfo::exists(m_temporaryPath));

        const CommandResult read = run(QStringLiteral("cache_read"));
        QVERIFY2(read.ok, qPrintable(read.error));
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

        QVERIFY(write(QStringLiteral("previous")).ok);
        // 64 MiB characters, one of them two bytes long: the limit counts bytes.
        const CommandResult refused = m_cache.write(QString(CacheFile::maxBytes - 1, u'a') + u'é');
        QVERIFY(!refused.ok);
        QCOMPARE(refused.error, QStringLiteral("value too large"));
        QCOMPARE(contents(m_cachePath), QByteArray("previous"));
        QVERIFY(!QFileInfo::exists(m_temporaryPath));
    }

    void oversizedFileReadsAsNullAndStays()
    {
        QVERIFY(QDir().mkpath(m_folder));
        QFile file(m_cachePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(CacheFile::maxBytes + 1));
        file.close();

        const CommandResult result = run(QStringLiteral("cache_read"));
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(result.value.isNull());
        QCOMPARE(QFileInfo(m_cachePath).size(), CacheFile::maxBytes + 1);
    }

    void invalidUtf8FailsToRead()
    {
        QVERIFY(QDir().mkpath(m_folder));
        writeFile(m_cachePath, QByteArray("{\"x\":\"\xff\xfe\"}"));
        const CommandResult result = run(QStringLiteral("cache_read"));
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
    }

    void staleTemporaryFileIsRewrittenPrivately()
    {
        QVERIFY(QDir().mkpath(m_folder));
        writeFile(m_temporaryPath, QByteArray("a much longer half-written text"));
        QVERIFY(QFile::setPermissions(m_temporaryPath,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        QVERIFY(write(QStringLiteral("new")).ok);
        QCOMPARE(contents(m_cachePath), QByteArray("new"));
        QCOMPARE(modeOf(m_cachePath), mode_t(0600));
        QVERIFY(!QFileInfo::exists(m_temporaryPath));
    }

    void failedRenameKeepsThePreviousFileAndTheTemporary()
    {
        // A directory in the cache file's place makes the rename fail whatever the user's rights.
        QVERIFY(QDir().mkpath(m_cachePath + QStringLiteral("/occupied")));
        const CommandResult result = write(QStringLiteral("text"));
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(contents(m_temporaryPath), QByteArray("text"));
        QVERIFY(QFileInfo(m_cachePath).isDir());
    }

    void deleteRemovesBothFiles()
    {
        // Neither present: still null.
        QVERIFY(run(QStringLiteral("cache_delete")).ok);

        QVERIFY(write(QStringLiteral("copy")).ok);
        writeFile(m_temporaryPath, QByteArray("stale"));
        const CommandResult result = run(QStringLiteral("cache_delete"));
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(result.value.isNull());
        QVERIFY(!QFileInfo::exists(m_cachePath));
        QVERIFY(!QFileInfo::exists(m_temporaryPath));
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
        QCOMPARE(contents(m_cachePath), QByteArray("copy"));
    }

    void missingValueIsAnArgumentError()
    {
        const CommandResult result = run(QStringLiteral("cache_write"));
        QVERIFY(!result.ok);
        QCOMPARE(result.error, QStringLiteral("invalid args `value` for command `cache_write`: missing"));
        QVERIFY(!QFileInfo::exists(m_folder));
    }
};

QTEST_GUILESS_MAIN(TestCacheFile)
#include "TestCacheFile.moc"
