// The agent of `tamrel-cli unlock` as users meet it: real tamrel-cli and tamrel-devserver processes, real TLS,
// the Secret Service of the test session, and the agent's real socket in a private runtime folder.

#include "server/DevCertificate.h"
#include "tests/support/DevServerProcess.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace Qt::Literals::StringLiterals;

const QString kEmail = u"agent@tamrel.example"_s;
const QString kPassword = u"an agent's master password"_s;
const QString kProfile = u"agent"_s;

struct Outcome
{
    int status = -1;
    QString out;
    QString err;
};

// The desktop's screen saver as the agent's lock monitor asks it, on the test session's bus.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    bool active = false;

public Q_SLOTS:
    Q_SCRIPTABLE bool GetActive() const { return active; }
};

// A pseudo-terminal for a command's standard input: the command asks as it would ask a person, and nobody
// answers until the test types.
class Terminal
{
public:
    Terminal()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_name = QString::fromLocal8Bit(::ptsname(m_master));
    }
    ~Terminal()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool isValid() const { return !m_name.isEmpty(); }
    QString name() const { return m_name; }
    bool type(const QByteArray& line)
    {
        return ::write(m_master, line.constData(), size_t(line.size())) == line.size();
    }

private:
    int m_master = -1;
    QString m_name;
};

} // namespace

class TestCliAgent : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QTemporaryDir m_runtime; // 0700, as a real XDG_RUNTIME_DIR
    QProcess m_server;
    QString m_origin;

    QString caDir() const { return m_dir.filePath(u"ca"_s); }
    QString socketPath() const { return m_runtime.filePath(u"com.tamrel.desktop.cli.agent/agent.socket"_s); }

    bool startServer()
    {
        const QString port = m_origin.isEmpty() ? u"0"_s : m_origin.section(u':', -1);
        m_origin.clear();
        m_origin = tamrel::test::startDevServerProcess(
            m_server, QStringLiteral(TAMREL_DEVSERVER_PATH),
            {u"serve"_s, u"--data"_s, m_dir.filePath(u"data"_s), u"--ca-dir"_s, caDir(), u"--port"_s, port});
        return !m_origin.isEmpty();
    }

    void stopServer()
    {
        m_server.kill();
        m_server.waitForFinished();
    }

    // The environment with the test's runtime folder, or without any (`withRuntime` false).
    QProcessEnvironment environment(bool withRuntime = true) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"XDG_RUNTIME_DIR"_s);
        if (withRuntime)
            environment.insert(u"XDG_RUNTIME_DIR"_s, m_runtime.path());
        return environment;
    }

    void prepare(QProcess& process, const QStringList& arguments, const QProcessEnvironment& environment = {}) const
    {
        process.setProgram(QStringLiteral(TAMREL_CLI_PATH));
        process.setArguments(QStringList{u"--server"_s, m_origin, u"--ca-file"_s, QDir(caDir()).filePath(u"ca.pem"_s),
                                         u"--profile"_s, kProfile} +
                             arguments);
        process.setProcessEnvironment(environment.isEmpty() ? this->environment() : environment);
    }

    Outcome cli(const QStringList& arguments, const QString& input = {},
                const QProcessEnvironment& environment = QProcessEnvironment(), const QString& folder = {})
    {
        QProcess process;
        process.setWorkingDirectory(folder);
        prepare(process, arguments, environment);
        process.start();
        process.write(input.toUtf8());
        process.closeWriteChannel();
        process.waitForFinished(120000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    void unlock()
    {
        if (QFile::exists(socketPath()))
            return;
        const Outcome unlocked = cli({u"unlock"_s}, kPassword + u'\n');
        QVERIFY2(unlocked.status == 0, qPrintable(unlocked.err));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid() && m_runtime.isValid());
        tamrel::server::createCertificateAuthority(caDir());
        QProcess provision;
        provision.start(QStringLiteral(TAMREL_DEVSERVER_PATH),
                        {u"add-account"_s, u"--data"_s, m_dir.filePath(u"data"_s), u"--email"_s, kEmail,
                         u"--password"_s, kPassword, u"--kdf-memory"_s, u"19456"_s, u"--kdf-iterations"_s, u"2"_s});
        QVERIFY(provision.waitForFinished(60000));
        QCOMPARE(provision.exitCode(), 0);
        QVERIFY(startServer());
        Outcome result = cli({u"--password-stdin"_s, u"login"_s, kEmail}, kPassword + u'\n');
        QVERIFY2(result.status == 0, qPrintable(result.err));
        for (const QString& name : {u"Mail"_s, u"Mailbox"_s}) {
            result = cli({u"--password-stdin"_s, u"add"_s, u"--name"_s, name, u"--username"_s, u"amal"_s, u"--secret"_s,
                          u"password"_s},
                         kPassword + u"\ns3cret "_s + name + u'\n');
            QVERIFY2(result.status == 0, qPrintable(result.err));
        }
    }

    void cleanupTestCase()
    {
        cli({u"lock"_s});
        stopServer();
    }

    void reportsAFailedUnlockAsACommandWould()
    {
        const Outcome withAgent = cli({u"unlock"_s}, u"wrong\n"_s);
        const Outcome withoutAgent = cli({u"list"_s}, u"wrong\n"_s, environment(false));
        QCOMPARE(withAgent.status, 3);
        QCOMPARE(withAgent.err, withoutAgent.err);
        QVERIFY(withAgent.err.startsWith(u"wrong_password: "_s));
        QVERIFY(!QFile::exists(socketPath()));
        QCOMPARE(cli({u"--json"_s, u"unlock"_s}, u"wrong\n"_s).out,
                 cli({u"--json"_s, u"list"_s}, u"wrong\n"_s, environment(false)).out);
    }

    // Each command once through the agent and once on its own (no runtime folder, so no agent): the same
    // output, errors and exit status. The agent needs no password, except that a command reading secrets
    // from a piped input still takes its first line as the password, exactly as on its own.
    void answersAsTheCommandDoesOnItsOwn_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("input"); // after the master password, when the command runs on its own
        QTest::addColumn<bool>("servedWithPassword");
        QTest::newRow("list") << QStringList{u"list"_s} << QString() << false;
        QTest::newRow("list --json") << QStringList{u"--json"_s, u"list"_s, u"--sort"_s, u"date"_s} << QString()
                                     << false;
        QTest::newRow("show --reveal") << QStringList{u"show"_s, u"Mail"_s, u"--reveal"_s} << QString() << false;
        QTest::newRow("show --field") << QStringList{u"show"_s, u"mailbox"_s, u"--field"_s, u"password"_s} << QString()
                                      << false;
        QTest::newRow("copy") << QStringList{u"copy"_s, u"Mail"_s, u"username"_s} << QString() << false;
        QTest::newRow("not found") << QStringList{u"show"_s, u"Nothing"_s} << QString() << false;
        QTest::newRow("not found, --json") << QStringList{u"--json"_s, u"show"_s, u"Mai"_s} << QString() << false;
        QTest::newRow("refused input") << QStringList{u"list"_s, u"--kind"_s, u"boat"_s} << QString() << false;
        QTest::newRow("edit, nothing changed")
            << QStringList{u"edit"_s, u"Mail"_s, u"--username"_s, u"amal"_s} << QString() << false;
        QTest::newRow("edit, a secret from the input")
            << QStringList{u"edit"_s, u"Mailbox"_s, u"--secret"_s, u"password"_s} << u"s3cret Mailbox\n"_s << true;
    }
    void answersAsTheCommandDoesOnItsOwn()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, input);
        QFETCH(bool, servedWithPassword);
        const Outcome alone = cli(arguments, kPassword + u'\n' + input, environment(false));
        unlock();
        const Outcome served = cli(arguments, servedWithPassword ? kPassword + u'\n' + input : input);
        QCOMPARE(served.status, alone.status);
        QCOMPARE(served.out, alone.out);
        QCOMPARE(served.err, alone.err);
    }

    void servesFromMemoryAndStopsOnLock()
    {
        unlock();
        // The vault is in the agent's memory: no server, no password, no download.
        stopServer();
        Outcome result = cli({u"list"_s});
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QVERIFY(result.out.contains(u"Mailbox"_s));
        QVERIFY(result.err.isEmpty());
        QVERIFY(startServer());

        // A relative path means the same in the agent as in the command's own folder.
        result = cli({u"--ca-file"_s, u"ca.pem"_s, u"list"_s}, {}, environment(), caDir());
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QVERIFY(result.out.contains(u"Mailbox"_s));

        // A script written for commands that unlock on their own keeps its input in order: with
        // --password-stdin, or with an input that is no terminal, the first line is the password, never the
        // secret that follows it.
        for (const QStringList& flag : {QStringList{u"--password-stdin"_s}, QStringList{}}) {
            const QString secret = u"new s3cret "_s + QString::number(flag.size());
            result = cli(flag + QStringList{u"edit"_s, u"Mailbox"_s, u"--secret"_s, u"password"_s},
                         kPassword + u'\n' + secret + u'\n');
            QVERIFY2(result.status == 0, qPrintable(result.err));
            QCOMPARE(cli({u"show"_s, u"Mailbox"_s, u"--field"_s, u"password"_s}).out, secret + u'\n');
        }

        // A second unlock finds the running agent and asks for nothing.
        result = cli({u"unlock"_s});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, u"Already unlocked: the agent of this profile is running.\n"_s);

        result = cli({u"lock"_s});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, u"Locked: the agent has stopped.\n"_s);
        QVERIFY(!QFile::exists(socketPath()));
        result = cli({u"--json"_s, u"lock"_s});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, u"{\n    \"agent\": \"none\"\n}\n"_s);
        // Without the agent the command asks for the password again.
        result = cli({u"list"_s});
        QCOMPARE(result.status, 2);
        QVERIFY2(result.err.startsWith(u"usage: no master password given"_s), qPrintable(result.err));
    }

    // The agent puts values on the clipboard of the command's display, also through the keeper it starts
    // ahead of time for the next copy.
    void copiesToTheCommandsClipboard()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server for the clipboard");
        unlock();
        for (const QString& name : {u"Mail"_s, u"Mailbox"_s, u"Mail"_s}) {
            const Outcome copied = cli({u"copy"_s, name, u"password"_s});
            QVERIFY2(copied.status == 0, qPrintable(copied.err));
            QProcess clipboard;
            clipboard.start(u"xsel"_s, {u"--clipboard"_s, u"--output"_s});
            QVERIFY(clipboard.waitForFinished(10000));
            QCOMPARE(QString::fromUtf8(clipboard.readAllStandardOutput()),
                     cli({u"show"_s, name, u"--field"_s, u"password"_s}).out.chopped(1));
        }
    }

    void statusTellsWhatTheAgentHolds()
    {
        cli({u"lock"_s});
        Outcome result = cli({u"status"_s});
        QVERIFY2(result.out.contains(u"state: locked\n"_s) && result.out.contains(u"agent: none\n"_s),
                 qPrintable(result.out));
        unlock();
        result = cli({u"status"_s});
        QCOMPARE(result.status, 0);
        QVERIFY2(result.out.contains(u"state: unlocked\n"_s) && result.out.contains(u"agent: running\n"_s),
                 qPrintable(result.out + result.err));
        result = cli({u"--json"_s, u"status"_s});
        QVERIFY2(result.out.contains(u"\"agent\": \"running\""_s) && result.out.contains(u"\"state\": \"unlocked\""_s),
                 qPrintable(result.out));
    }

    // Another program of this user that listens where the agent would learns nothing from a command: not
    // its words, and no answer to a question for the master password. The command runs on its own.
    void talksOnlyToItsOwnAgent()
    {
        cli({u"lock"_s});
        const QByteArray folder = QFile::encodeName(QFileInfo(socketPath()).path());
        ::mkdir(folder.constData(), 0700);
        const QByteArray path = QFile::encodeName(socketPath());
        const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QVERIFY(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
        QVERIFY(::listen(listening, 4) == 0);
        std::atomic<bool> done = false;
        QByteArray received;
        std::thread impostor([&] {
            const auto waitFor = [](int fd, int ms) {
                pollfd watch{fd, POLLIN, 0};
                return ::poll(&watch, 1, ms) > 0;
            };
            while (!done) {
                if (!waitFor(listening, 100))
                    continue;
                const int fd = ::accept(listening, nullptr, nullptr);
                char buffer[4096];
                const auto take = [&] {
                    while (waitFor(fd, 1000)) {
                        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                        if (n <= 0)
                            return;
                        received.append(buffer, n);
                    }
                };
                take();
                const QByteArray ask = "s1Master password: ";
                const unsigned char length[4] = {0, 0, 0, static_cast<unsigned char>(ask.size())};
                ::send(fd, length, 4, MSG_NOSIGNAL);
                ::send(fd, ask.constData(), size_t(ask.size()), MSG_NOSIGNAL);
                take();
                ::close(fd);
            }
        });
        const Outcome result = cli({u"--password-stdin"_s, u"list"_s}, kPassword + u'\n');
        done = true;
        impostor.join();
        ::close(listening);
        ::unlink(path.constData());
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QVERIFY(result.out.contains(u"Mailbox"_s));
        QVERIFY2(received.isEmpty(), received.constData());
    }

    void logoutStopsTheAgent()
    {
        unlock();
        QVERIFY(QFile::exists(socketPath()));
        QCOMPARE(cli({u"logout"_s}).status, 0);
        QVERIFY(!QFile::exists(socketPath()));
        const Outcome result = cli({u"--password-stdin"_s, u"login"_s, kEmail}, kPassword + u'\n');
        QVERIFY2(result.status == 0, qPrintable(result.err));
    }

    // A question the agent asked for one command (rm's confirmation, on a terminal) waits for a person; the
    // agent goes on serving the others meanwhile, and a lock wins at once: the waiting command then ends as
    // locked, having changed nothing.
    void servesOthersWhileAQuestionWaits_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("questionStatus"); // of the waiting rm
        QTest::newRow("status") << u"status"_s << 1;
        QTest::newRow("list") << u"list"_s << 1;
        QTest::newRow("lock") << u"lock"_s << 3;
        QTest::newRow("the screen locks") << u"screen lock"_s << 3;
    }
    void servesOthersWhileAQuestionWaits()
    {
        QFETCH(QString, meanwhile);
        QFETCH(int, questionStatus);
        unlock();
        Terminal terminal;
        QVERIFY(terminal.isValid());
        QProcess waiting;
        prepare(waiting, {u"rm"_s, u"Mail"_s});
        waiting.setStandardInputFile(terminal.name());
        waiting.start();
        QString asked;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         asked += QString::fromUtf8(waiting.readAllStandardError());
                         return asked.contains(u"[y/N]"_s) || waiting.state() == QProcess::NotRunning;
                     },
                     30000),
                 "no question");
        QCOMPARE(asked, u"Delete \"Mail\"? [y/N] "_s);

        FakeScreenSaver screenSaver;
        QDBusConnection bus = QDBusConnection::sessionBus();
        const bool screen = meanwhile == u"screen lock"_s;
        if (screen) {
            QVERIFY(bus.registerObject(u"/org/freedesktop/ScreenSaver"_s, &screenSaver,
                                       QDBusConnection::ExportScriptableSlots));
            QVERIFY(bus.registerService(u"org.freedesktop.ScreenSaver"_s));
            screenSaver.active = true;
        } else {
            // The lock monitor's answer is not needed here, so the event loop may wait with the command.
            const Outcome result = cli({meanwhile});
            QCOMPARE(result.status, 0);
            if (meanwhile == u"status"_s)
                QVERIFY2(result.out.contains(u"state: unlocked\n"_s) && result.out.contains(u"agent: running\n"_s),
                         qPrintable(result.out + result.err));
            else if (meanwhile == u"list"_s)
                QVERIFY2(result.out.contains(u"Mailbox"_s), qPrintable(result.err));
            else
                QCOMPARE(result.out, u"Locked: the agent has stopped.\n"_s);
        }
        // The question is still open here; after a lock it has been answered for the person.
        if (questionStatus == 1)
            QVERIFY(terminal.type("n\n"));
        const bool ended = QTest::qWaitFor([&] { return waiting.state() == QProcess::NotRunning; }, 30000);
        if (screen) {
            bus.unregisterService(u"org.freedesktop.ScreenSaver"_s);
            bus.unregisterObject(u"/org/freedesktop/ScreenSaver"_s);
        }
        QVERIFY(ended);
        // After the question's line, which a lock ends for the person.
        const QString err = QString::fromUtf8(waiting.readAllStandardError()).trimmed();
        QCOMPARE(waiting.exitCode(), questionStatus);
        QVERIFY2(err.startsWith(questionStatus == 3 ? u"locked: "_s : u"cancelled: "_s), qPrintable(err));
        QCOMPARE(QFile::exists(socketPath()), questionStatus == 1);
        // Nothing was deleted either way.
        QVERIFY(cli({u"--password-stdin"_s, u"show"_s, u"Mail"_s}, kPassword + u'\n').out.contains(u"Mail"_s));
    }

    // A client that connects and says nothing is no reason for the next command to wait: that one is served
    // while the silent one is still connected, unanswered.
    void aSilentClientHoldsUpNoOne()
    {
        unlock();
        const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath());
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::connect(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        const Outcome result = cli({u"list"_s});
        pollfd watch{silent, POLLIN, 0};
        const bool dropped = ::poll(&watch, 1, 0) > 0;
        ::close(silent);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QVERIFY(result.out.contains(u"Mailbox"_s));
        QVERIFY2(!dropped, "the agent dealt with the silent client first");
    }

    void needsAPrivateRuntimeFolder_data()
    {
        QTest::addColumn<bool>("withRuntime");
        QTest::addColumn<QString>("error");
        QTest::newRow("no XDG_RUNTIME_DIR") << false << u"no_agent: XDG_RUNTIME_DIR is not set"_s;
        QTest::newRow("folder open to others") << true << u"is open to other users (mode 755, not 700)"_s;
    }
    void needsAPrivateRuntimeFolder()
    {
        QFETCH(bool, withRuntime);
        QFETCH(QString, error);
        cli({u"lock"_s});
        const QString folder = QFileInfo(socketPath()).path();
        QDir().mkpath(folder);
        QFile::setPermissions(folder,
                              withRuntime ? QFileDevice::Permissions(0x7755) : QFileDevice::Permissions(0x7700));
        const Outcome result = cli({u"unlock"_s}, kPassword + u'\n', environment(withRuntime));
        QFile::setPermissions(folder, QFileDevice::Permissions(0x7700));
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.contains(error), qPrintable(result.err));
        QVERIFY(!QFile::exists(socketPath()));
    }
};

QTEST_GUILESS_MAIN(TestCliAgent)
#include "TestCliAgent.moc"
