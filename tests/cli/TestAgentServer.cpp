// The agent's socket side on real Unix sockets: who may connect, where it may listen, and when it stops.

#include "cli/AgentChannel.h"
#include "cli/AgentConnection.h"
#include "cli/AgentPlace.h"
#include "cli/AgentServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tamrel::cli;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// What peerIsSameUser() is shown: a socket of the expected user, one of another user, or a
// descriptor that has no peer user at all.
enum class Peer { SameUser, OtherUser, NotASocket };

// Looks without waiting, as the timeout is 0. It is also true once the other side has closed,
// because poll reports a hangup unasked; so "not readable" means both unanswered and still
// connected.
bool readable(int fd)
{
    pollfd watch{fd, POLLIN, 0};
    return ::poll(&watch, 1, 0) > 0;
}

QJsonObject typed(const QString& type)
{
    return QJsonObject{{u"type"_s, type}};
}

// Answers are compared byte for byte, so the expected text is written in the same form, without
// spaces or line breaks.
QByteArray compact(const QJsonObject& message)
{
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

} // namespace

// The macro has to stand at global scope. It lets the enum travel through the data table with
// addColumn and QFETCH.
Q_DECLARE_METATYPE(Peer)

class TestAgentServer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The time the servers see, in milliseconds. It moves only when a test adds to it, so idle
    // times can be tested to the millisecond without waiting for them.
    qint64 m_now = 1'000'000;

    // A server on a fresh socket with the test clock, for `user`.
    struct Running
    {
        // Null when listening failed, so a test that expects silence checks it first; a server
        // that never started would be silent as well.
        std::unique_ptr<AgentServer> server;
        QString socket;
    };
    Running startServer(uid_t user, AgentServer::Handler handler = {})
    {
        // Each server gets a path of its own, since all of them share one folder and listenAt()
        // refuses a path where an agent is still running.
        static int count = 0;
        const QString path = m_dir.filePath(u"agent-%1.socket"_s.arg(++count));
        std::variant<int, QString> listening = listenAt(path);
        if (!std::holds_alternative<int>(listening))
            return {};
        AgentServer::Options options;
        options.user = user;
        options.idleMs = 1000;
        // Real time, unlike the idle time above: every 5 ms the server compares the test clock
        // with its deadline, so a jump of m_now is noticed almost at once.
        options.checkInterval = 5ms;
        options.clock = [this] {
            return m_now;
        };
        // Stands in when a test brings no handler. It echoes the words, so a command "list" is
        // answered "done list".
        if (!handler)
            handler = [](QJsonObject request, AgentConnection&) -> QCoro::Task<QByteArray> {
                co_return "done " + request.value(u"words"_s).toString().toUtf8();
            };
        auto server = std::make_unique<AgentServer>(std::get<int>(listening), path, std::move(handler), options);
        server->start();
        return {std::move(server), path};
    }

    // The next frame from the server, waiting for it while the event loop runs.
    static std::optional<QByteArray> nextFrame(AgentChannel& channel)
    {
        // The server answers from this thread's event loop; a closed connection is readable too.
        if (!QTest::qWaitFor([&] { return readable(channel.fd()); }, 10000))
            return std::nullopt;
        // receiveBytes() blocks this thread, which is also the server's, so it is called only
        // after something has arrived. A closed connection gets this far too, but yields no frame
        // and so ends as nullopt.
        const std::optional<tamrel::crypto::SecretBytes> reply = channel.receiveBytes(1s);
        if (!reply)
            return std::nullopt;
        // Copied out, because the view points into `reply`, which is gone when this function
        // returns.
        return reply->view().toByteArray();
    }

    // Sends `message` and waits, spinning the event loop, for the server's answer frame.
    static std::optional<QByteArray> exchange(const QString& socket, const QJsonObject& message)
    {
        // Each exchange is a connection of its own. A failed connect, a failed send and a missing
        // answer all end as nullopt.
        const int fd = connectTo(socket);
        if (fd < 0)
            return std::nullopt;
        AgentChannel channel(fd);
        if (!channel.send(message))
            return std::nullopt;
        return nextFrame(channel);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void checksThePeersUser_data()
    {
        QTest::addColumn<Peer>("peer");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("same user") << Peer::SameUser << true;
        QTest::newRow("another user id") << Peer::OtherUser << false;
        QTest::newRow("a pipe, not a socket") << Peer::NotASocket << false;
    }
    void checksThePeersUser()
    {
        QFETCH(Peer, peer);
        QFETCH(bool, accepted);
        int pair[2];
        // A pipe has no peer whose user could be asked for. The check has to treat a lookup that
        // fails as a refusal.
        if (peer == Peer::NotASocket)
            QCOMPARE(::pipe(pair), 0);
        else
            QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        // Both ends of the pair belong to this process, so the peer's user is fixed. The foreign
        // case comes from expecting the next user id instead.
        const uid_t expected = peer == Peer::OtherUser ? ::geteuid() + 1 : ::geteuid();
        QCOMPARE(peerIsSameUser(pair[0], expected), accepted);
        ::close(pair[0]);
        ::close(pair[1]);
    }

    void refusesAConnectionFromAnotherUser()
    {
        // The server expects another user than the one this test runs as: our connection is closed unanswered.
        Running running = startServer(::geteuid() + 1);
        QVERIFY(running.server);
        QVERIFY(!exchange(running.socket, typed(u"hello"_s)));
        // The counterpart: the same message to a server that expects this user is answered, so the
        // silence above is due to the user id.
        Running ours = startServer(::geteuid());
        QCOMPARE(exchange(ours.socket, typed(u"hello"_s)).value_or(QByteArray()), compact(typed(u"hello"_s)));
    }

    void refusesAProcessOfAnotherUser()
    {
        if (::geteuid() != 0)
            QSKIP("switching to another user needs root; checksThePeersUser covers the check itself");
        // A folder anyone may enter and a socket anyone may connect to: only the credential check stands.
        QTemporaryDir open;
        QCOMPARE(::chmod(QFile::encodeName(open.path()).constData(), 0777), 0);
        const QString path = open.filePath(u"agent.socket"_s);
        std::variant<int, QString> listening = listenAt(path);
        QVERIFY(std::holds_alternative<int>(listening));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
        AgentServer::Options options;
        // This is root, since the test is skipped for anyone else; the child becomes user 65534
        // and is thereby a stranger. The handler stays empty because only a "hello" is sent.
        options.user = ::geteuid();
        AgentServer server(std::get<int>(listening), path, {}, options);
        server.start();

        // The message and the address are prepared before the fork, because the child must not
        // allocate memory: another thread could have held the allocator's lock at that moment.
        const QByteArray hello = QJsonDocument(typed(u"hello"_s)).toJson(QJsonDocument::Compact);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        // The structure starts zeroed, so the path ends in a zero byte as long as it is shorter
        // than sun_path.
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        const pid_t child = ::fork();
        // The child gives up its group before its user: once it is no longer root it may not
        // change the group any more.
        if (child == 0) {
            // Only system calls from here on: exit 0 when the agent answered anything, 1 when it did not.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                ::_exit(3);
            // The length goes out with the high byte first. The message {"type":"hello"} has 16
            // bytes, so this is 0, 0, 0, 16; one byte is enough for anything below 256.
            const unsigned char length[4] = {0, 0, 0, static_cast<unsigned char>(hello.size())};
            if (::send(fd, length, 4, 0) != 4 || ::send(fd, hello.constData(), size_t(hello.size()), 0) < 0)
                ::_exit(4);
            pollfd watch{fd, POLLIN, 0};
            char byte = 0;
            // poll also wakes when the server hangs up, but recv then returns 0. Only a byte that
            // really arrived counts as an answer.
            const bool answered = ::poll(&watch, 1, 3000) > 0 && ::recv(fd, &byte, 1, 0) == 1;
            ::_exit(answered ? 0 : 1);
        }
        QVERIFY(child > 0);
        int status = -1;
        // Asked for with WNOHANG while the event loop runs: the server accepts the child on this
        // thread, and a blocking waitpid would hold it up. The 10 seconds leave room for the
        // child's own 3.
        QVERIFY(QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000));
        QVERIFY(WIFEXITED(status));
        // Exactly 1: the codes 2 to 4 mean that the child failed to switch user, connect or send,
        // and would say nothing about the server.
        QCOMPARE(WEXITSTATUS(status), 1);
    }

    void choosesAPrivateFolder_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        QTest::newRow("no runtime folder") << u"unset"_s << u"XDG_RUNTIME_DIR is not set"_s;
        QTest::newRow("created 0700") << u"missing"_s << QString();
        QTest::newRow("missing, only looked for") << u"look"_s << u"No such file or directory"_s;
        QTest::newRow("existing 0700") << u"private"_s << QString();
        QTest::newRow("open to others") << u"open"_s << u"open to other users (mode 755"_s;
        QTest::newRow("symbolic link") << u"link"_s << u"is a symbolic link"_s;
        QTest::newRow("a file") << u"file"_s << u"is not a folder"_s;
    }
    void choosesAPrivateFolder()
    {
        QFETCH(QString, setup);
        QFETCH(QString, refusal);
        QTemporaryDir runtime;
        const QString folder = runtime.filePath(u"profile"_s);
        const QByteArray encoded = QFile::encodeName(folder);
        if (setup == u"private"_s || setup == u"open"_s)
            QCOMPARE(::mkdir(encoded.constData(), setup == u"open"_s ? 0755 : 0700), 0);
        if (setup == u"open"_s)
            QCOMPARE(::chmod(encoded.constData(), 0755), 0); // past the umask
        if (setup == u"link"_s) {
            QVERIFY(QDir(runtime.path()).mkdir(u"elsewhere"_s));
            // The link leads to a real folder, so a check that followed it would find nothing
            // wrong with its type. The refusal has to come from looking at the link itself.
            QVERIFY(QFile::link(runtime.filePath(u"elsewhere"_s), folder));
        }
        if (setup == u"file"_s) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // An empty string stands for the unset variable. The last argument allows the folder to be
        // created; "look" turns it off, and then a missing folder is an error.
        const std::variant<AgentPlace, QString> place =
            agentPlace(setup == u"unset"_s ? QString() : runtime.path(), u"profile"_s, setup != u"look"_s);
        if (!refusal.isEmpty()) {
            QVERIFY(std::holds_alternative<QString>(place));
            QVERIFY2(std::get<QString>(place).contains(refusal), qPrintable(std::get<QString>(place)));
            return;
        }
        QVERIFY(std::holds_alternative<AgentPlace>(place));
        QCOMPARE(std::get<AgentPlace>(place).socket, folder + u"/agent.socket"_s);
        // The word struct is needed, because stat is also the name of a function.
        struct stat status
        {
        };
        QCOMPARE(::lstat(encoded.constData(), &status), 0);
        // The mask removes the file type from the mode: 040700 & 0777 is 0700. This holds for the
        // folder made by agentPlace() as well as for the one that was already there.
        QCOMPARE(status.st_mode & 0777, 0700u);
    }

    void listensOnceAndReplacesADeadSocket()
    {
        Running running = startServer(::geteuid());
        QVERIFY(running.server);
        std::variant<int, QString> second = listenAt(running.socket);
        QVERIFY(std::holds_alternative<QString>(second));
        QVERIFY(std::get<QString>(second).contains(u"already running"_s));

        // A socket file whose agent died without removing it.
        const QString stale = m_dir.filePath(u"stale.socket"_s);
        // Closing the descriptor does not remove the file of a Unix socket, so this leaves the
        // same trace as an agent that was killed.
        std::variant<int, QString> dead = listenAt(stale);
        QVERIFY(std::holds_alternative<int>(dead));
        ::close(std::get<int>(dead));
        QVERIFY(QFile::exists(stale));
        // The failed connect does two things: it reports -1 and clears the dead file away. The
        // path is then free for the next listenAt().
        QCOMPARE(connectTo(stale), -1);
        QVERIFY(!QFile::exists(stale));
        std::variant<int, QString> again = listenAt(stale);
        QVERIFY(std::holds_alternative<int>(again));
        ::close(std::get<int>(again));
    }

    void locksWhenIdle()
    {
        Running running = startServer(::geteuid());
        QSignalSpy stopped(running.server.get(), &AgentServer::stopped);
        QSignalSpy finished(running.server.get(), &AgentServer::finished);

        // A command at 900 ms starts the idle time again; a mere "hello" does not.
        m_now += 900;
        const std::optional<QByteArray> reply =
            exchange(running.socket, QJsonObject{{u"type"_s, u"front"_s}, {u"words"_s, u"list"_s}});
        QCOMPARE(reply.value_or(QByteArray()), "done list");
        // 999 ms after the command and 1899 ms after the start, one short of the limit of 1000.
        // Had the command not restarted the idle time, the server would stop now.
        m_now += 999;
        QVERIFY(exchange(running.socket, typed(u"hello"_s)));
        // Real time for several of the 5 ms checks, so a server that stopped too early would have
        // done so before the next line looks.
        QTest::qWait(30);
        QCOMPARE(stopped.size(), 0);

        // Now it is exactly 1000 ms since the command, and that is enough to stop. If the "hello"
        // had counted, 999 ms would still be left and the wait below would run out.
        m_now += 1;
        QTRY_COMPARE(stopped.size(), 1);
        QCOMPARE(stopped.first().first().toString(), u"idle"_s);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!QFile::exists(running.socket));
    }

    void locksOnRequestAndAnswersOnceTheSocketIsGone()
    {
        Running running = startServer(::geteuid());
        QSignalSpy stopped(running.server.get(), &AgentServer::stopped);
        bool socketLeftWhenLocked = true;
        // Both objects live in one thread, so this runs inside the signal and sees the file as it
        // is at that moment. The flag starts as true, so it also fails if the signal never comes.
        connect(running.server.get(), &AgentServer::stopped, this,
                [&] { socketLeftWhenLocked = QFile::exists(running.socket); });
        QCOMPARE(exchange(running.socket, typed(u"lock"_s)).value_or(QByteArray()), compact(typed(u"locked"_s)));
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(stopped.first().first().toString(), u"lock"_s);
        QVERIFY(!socketLeftWhenLocked);
        QCOMPARE(connectTo(running.socket), -1);
    }

    // A client that connects and says nothing keeps nobody waiting: the next one is answered while the silent
    // one is still connected, unanswered and not yet dropped.
    void aSilentClientHoldsUpNoOne()
    {
        Running running = startServer(::geteuid());
        const int silent = connectTo(running.socket);
        QVERIFY(silent >= 0);
        AgentChannel silentChannel(silent);
        // Half a frame's length: the server has started reading it and must not wait for the rest.
        QCOMPARE(::send(silent, "\0\0", 2, 0), 2);
        QCOMPARE(exchange(running.socket, typed(u"hello"_s)).value_or(QByteArray()), compact(typed(u"hello"_s)));
        // The silent client has neither been sent anything nor been cut off, since a closed
        // connection would be readable too.
        QVERIFY(!readable(silent));
    }

    // A command whose question waits for its person (here: forever) holds up no other request, and a lock
    // of any kind wins at once: the question ends as interrupted, which the command answers as locked.
    void aQuestionWaitsWithoutHoldingUpOthers_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("stoppedFor"); // empty: the server keeps serving
        QTest::addColumn<QByteArray>("commandEnd");
        QTest::newRow("hello") << u"hello"_s << QString() << QByteArray("answered yes");
        QTest::newRow("another command") << u"front"_s << QString() << QByteArray("answered yes");
        QTest::newRow("lock request") << u"lock"_s << u"lock"_s << QByteArray("locked");
        QTest::newRow("the lock monitor") << u"os-lock"_s << u"os-lock"_s << QByteArray("locked");
        QTest::newRow("idle deadline") << u"idle"_s << u"idle"_s << QByteArray("locked");
    }
    void aQuestionWaitsWithoutHoldingUpOthers()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, stoppedFor);
        QFETCH(QByteArray, commandEnd);
        // The lambda captures nothing: captures would live in the lambda object and not in the
        // coroutine's frame, while the parameters are kept there across the wait.
        Running running =
            startServer(::geteuid(), [](QJsonObject request, AgentConnection& client) -> QCoro::Task<QByteArray> {
                if (request.value(u"words"_s).toString() != u"ask"_s)
                    co_return "done";
                // The question goes out as a frame of its own before the wait begins, so the test
                // can tell that the command has got this far. Ten minutes are far longer than the
                // test runs, so that timeout plays no part.
                client.channel().sendBytes("s0Confirm: ");
                QCoro::Task<AgentConnection::Received> answering = client.receive(10min);
                const AgentConnection::Received answer = co_await answering;
                // An interrupted wait is told apart from one that merely brought no frame: the
                // first becomes "locked", the second "answered nothing".
                if (answer.interrupted)
                    co_return "locked";
                co_return "answered " + (answer.frame ? answer.frame->view().toByteArray() : QByteArray("nothing"));
            });
        QSignalSpy stopped(running.server.get(), &AgentServer::stopped);
        QSignalSpy finished(running.server.get(), &AgentServer::finished);
        // Not exchange(), because this connection has to stay open for the question, the answer
        // and the command's end.
        const int fd = connectTo(running.socket);
        QVERIFY(fd >= 0);
        AgentChannel asking(fd);
        QVERIFY(asking.send(QJsonObject{{u"type"_s, u"front"_s}, {u"words"_s, u"ask"_s}}));
        // Reading the question first makes sure that the command is waiting before anything else
        // is sent.
        QCOMPARE(nextFrame(asking).value_or(QByteArray()), "s0Confirm: ");

        if (meanwhile == u"hello"_s)
            QCOMPARE(exchange(running.socket, typed(u"hello"_s)).value_or(QByteArray()), compact(typed(u"hello"_s)));
        else if (meanwhile == u"front"_s)
            QCOMPARE(exchange(running.socket, QJsonObject{{u"type"_s, u"front"_s}, {u"words"_s, u"list"_s}})
                         .value_or(QByteArray()),
                     "done");
        else if (meanwhile == u"lock"_s)
            QCOMPARE(exchange(running.socket, typed(u"lock"_s)).value_or(QByteArray()), compact(typed(u"locked"_s)));
        else if (meanwhile == u"os-lock"_s)
            running.server->stop(meanwhile);
        else
            m_now += 1000; // a question that only waits is no use of the agent
        QTRY_COMPARE(stopped.size(), stoppedFor.isEmpty() ? 0 : 1);
        if (stoppedFor.isEmpty()) {
            // Served while the question still waits: nothing of the command's has come yet.
            QVERIFY(!readable(fd));
            // Only now does the command get its answer, which it returns as "answered yes". It was
            // waiting all the while the other request was served.
            QVERIFY(asking.sendBytes("yes"));
        } else {
            QCOMPARE(stopped.first().first().toString(), stoppedFor);
        }
        // After a stop the connection has to last long enough to deliver the command's "locked".
        QCOMPARE(nextFrame(asking).value_or(QByteArray()), commandEnd);
        // Unlike `stopped`, this is waited for: a command was still open when the server stopped,
        // and it has its own end to send first.
        QTRY_COMPARE(finished.size(), stoppedFor.isEmpty() ? 0 : 1);
    }

    void refusesAnOversizedFrame()
    {
        int pair[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        AgentChannel writer(pair[0]);
        AgentChannel reader(pair[1]);
        // Only the length is sent: the reader must give up on it rather than wait for or allocate 64 MiB + 1.
        const quint32 tooLong = quint32(AgentChannel::kMaxFrameBytes) + 1;
        // The high byte goes first, as the frames require: 64 MiB + 1 is 0x04000001 and is sent as
        // 04 00 00 01.
        const unsigned char length[4] = {static_cast<unsigned char>(tooLong >> 24),
                                         static_cast<unsigned char>(tooLong >> 16),
                                         static_cast<unsigned char>(tooLong >> 8), static_cast<unsigned char>(tooLong)};
        // Written straight to the descriptor, because the channel's own send would frame the data
        // with a true length.
        QCOMPARE(::send(writer.fd(), length, 4, 0), 4);
        QVERIFY(!reader.receiveBytes(1s));
    }
};

// Gives the tests an event loop without a display. Server and test share it, which is why the
// waits above keep it running.
QTEST_GUILESS_MAIN(TestAgentServer)
#include "TestAgentServer.moc"
