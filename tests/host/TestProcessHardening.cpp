// Core dumps off: the call itself, and the command line's programs, which make it before anything else.

#include "host/ProcessHardening.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The "Max core file size" row of /proc/PID/limits: soft and hard, or empty when unreadable.
QStringList coreLimitOf(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression row(QStringLiteral("^Max core file size\\s+(\\S+)\\s+(\\S+)"),
                                        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = row.match(QString::fromLatin1(limits.readAll()));
    return match.hasMatch() ? QStringList{match.captured(1), match.captured(2)} : QStringList();
}

// Lets this process and its children dump core as far as the hard limit allows, so that hardening shows.
bool allowCoreDumps()
{
    rlimit limit = {};
    if (::getrlimit(RLIMIT_CORE, &limit) != 0 || limit.rlim_max == 0)
        return false;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_CORE, &limit) == 0 && ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0;
}

} // namespace

class TestProcessHardening : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!allowCoreDumps())
            QSKIP("core dumps are already off here; nothing to show");
    }

    // The command line's programs harden themselves before they do anything: here each waits on standard
    // input before any secret has arrived (the full program, through the front, for a master password; the
    // clipboard keeper for its text). Runs first, while this process may still dump.
    void commandLineProgramsStartHardened_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("tamrel-cli") << QStringLiteral(TAMREL_CLI_PATH)
                                    << QStringList{QStringLiteral("--password-stdin"), QStringLiteral("login"),
                                                   QStringLiteral("someone@example.com")};
        QTest::newRow("clipboard keeper") << QStringLiteral(TAMREL_KEEPER_PATH) << QStringList();
    }
    void commandLineProgramsStartHardened()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QProcess client;
        client.start(program, arguments);
        QVERIFY(client.waitForStarted());
        const qint64 pid = client.processId();
        // Still there after a moment: it waits for input rather than having ended.
        QTest::qWait(300);
        QCOMPARE(client.state(), QProcess::Running);
        QTRY_COMPARE_WITH_TIMEOUT(coreLimitOf(pid), (QStringList{QStringLiteral("0"), QStringLiteral("0")}), 5000);
        // /proc/PID of a process that is not dumpable belongs to root (visible only when we are not root).
        if (::geteuid() != 0) {
            struct stat status = {};
            QCOMPARE(::stat(QFile::encodeName(QStringLiteral("/proc/%1/environ").arg(pid)).constData(), &status), 0);
            QCOMPARE(status.st_uid, uid_t(0));
        }
        client.kill();
        QVERIFY(client.waitForFinished());
    }

    void turnsCoreDumpsOff()
    {
        QCOMPARE(tamrel::host::hardenProcess(), QString());
        QCOMPARE(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
        rlimit limit = {};
        QCOMPARE(::getrlimit(RLIMIT_CORE, &limit), 0);
        QCOMPARE(limit.rlim_cur, rlim_t(0));
        QCOMPARE(limit.rlim_max, rlim_t(0));
        // Idempotent: a second call (a library calling it again) is no failure.
        QCOMPARE(tamrel::host::hardenProcess(), QString());
    }
};

QTEST_GUILESS_MAIN(TestProcessHardening)
#include "TestProcessHardening.moc"
