#include "cli/AgentClient.h"

#include "cli/AgentChannel.h"
#include "cli/AgentPlace.h"
#include "cli/CliErrors.h"
#include "cli/ProfileIdentifier.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tamrel::cli {
namespace {

using namespace std::chrono_literals;

// A command may wait on the network, and a question on a person typing.
constexpr std::chrono::milliseconds kCommandTimeout = 10min;
// Limits the wait for the answers to `hello` and `lock`; when it runs out, isRunning and stop
// return false.
constexpr std::chrono::milliseconds kQuickTimeout = 5s;

QString runtimeDir()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR");
}

// Where the profile's agent would be; looking for it leaves no folder behind.
std::optional<AgentPlace> placeOf(const QString& profile)
{
    std::variant<AgentPlace, QString> place = agentPlace(runtimeDir(), profileIdentifier(profile), false);
    if (const auto* found = std::get_if<AgentPlace>(&place))
        return *found;
    return std::nullopt;
}

bool peerIsThisProgram(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return false;
    const QString peer = QFileInfo(QStringLiteral("/proc/%1/exe").arg(credentials.pid)).symLinkTarget();
    return !peer.isEmpty() && peer == QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QJsonObject typed(const char* type)
{
    return QJsonObject{{QStringLiteral("type"), QLatin1String(type)}};
}

} // namespace

QJsonObject commandEnvironment()
{
    QJsonObject variables;
    // An empty variable is left out, as the agent too reads an empty value as unset.
    for (const char* name : {"TAMREL_SERVER", "TAMREL_CA_FILE"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            variables.insert(QLatin1String(name), qEnvironmentVariable(name));
    }
    return variables;
}

AgentClient::AgentClient(QString program) : m_program(std::move(program)) {}

std::optional<QString> AgentClient::problem(const QString& profile)
{
    std::variant<AgentPlace, QString> place = agentPlace(runtimeDir(), profileIdentifier(profile));
    if (const auto* refused = std::get_if<QString>(&place))
        return *refused;
    return std::nullopt;
}

int AgentClient::connect(const QString& profile)
{
    const std::optional<AgentPlace> place = placeOf(profile);
    if (!place)
        return -1;
    const int fd = connectTo(place->socket);
    // Both ends check: an agent of another user has no business answering for this one, and one that is not
    // this program is no agent of ours.
    if (fd >= 0 && (!peerIsSameUser(fd, ::geteuid()) || !peerIsThisProgram(fd))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool AgentClient::isRunning(const QString& profile)
{
    const int fd = connect(profile);
    if (fd < 0)
        return false;
    AgentChannel channel(fd);
    // Any JSON object within the time limit counts as a sign of life; its type is not looked at.
    return channel.send(typed("hello")) && channel.receive(kQuickTimeout).has_value();
}

bool AgentClient::stop(const QString& profile)
{
    const int fd = connect(profile);
    if (fd < 0)
        return false;
    AgentChannel channel(fd);
    if (!channel.send(typed("lock")))
        return false;
    const std::optional<QJsonObject> reply = channel.receive(kQuickTimeout);
    // False therefore also covers an agent that was reached but did not confirm the lock in time.
    return reply && reply->value(QStringLiteral("type")).toString() == QStringLiteral("locked");
}

std::variant<AgentOutcome, QString> AgentClient::start(const QStringList& words, const QString& profile,
                                                       crypto::SecretBytes password)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return QStringLiteral("could not start the agent");
    // The agent gets its end of the pair as standard input and nothing else of ours: a caller reading this
    // command's output would otherwise wait for the agent to end.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy on descriptor 0 loses the close-on-exec flag, so it survives into the agent while
    // the two original ends do not.
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The actions run in the order they were added: closing everything from 3 up any earlier could
    // take away pair[1] before it was copied.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: closing the terminal does not end it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const QByteArray path = QFile::encodeName(m_program);
    char* arguments[] = {const_cast<char*>(path.constData()), const_cast<char*>(kServeAgentArgument), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, path.constData(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pair[1]);
    // Takes over pair[0] before the spawn result is looked at, so a failed start closes it too.
    // With our copy of the agent's end already closed, an agent that dies early shows up as the
    // end of the stream instead of a ten-minute wait.
    AgentChannel channel(pair[0]);
    if (spawned != 0)
        return QStringLiteral("could not start the agent");

    const QJsonObject request{{QStringLiteral("words"), QJsonArray::fromStringList(words)},
                              {QStringLiteral("profile"), profile},
                              {QStringLiteral("environment"), commandEnvironment()}};
    // The agent reads exactly these two frames in this order. The password travels as raw bytes,
    // outside the JSON.
    const bool sent = channel.send(request) && channel.sendBytes(password.view());
    // Wiped whether or not it was sent, and before the wait that may last minutes.
    password.wipe();
    const std::optional<QJsonObject> reply = sent ? channel.receive(kCommandTimeout) : std::nullopt;
    const QString type = reply ? reply->value(QStringLiteral("type")).toString() : QString();
    // Covers a failed send, a timeout, a closed connection and a `failed` reply alike. The child
    // is ended and then collected, so that no zombie stays; until it is collected its pid cannot
    // be reused, so the signal cannot hit another process.
    if (type != QStringLiteral("done")) {
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
        if (type == QStringLiteral("failed"))
            return reply->value(QStringLiteral("message")).toString();
        return QStringLiteral("the agent did not answer");
    }
    // A missing or non-numeric status becomes ExitError, so an incomplete reply is not taken for a
    // successful unlock.
    AgentOutcome outcome{reply->value(QStringLiteral("status")).toInt(ExitError),
                         reply->value(QStringLiteral("out")).toString(),
                         reply->value(QStringLiteral("err")).toString()};
    // An agent whose unlock failed ends now; one that serves lives on after this process.
    if (outcome.status != ExitOk)
        ::waitpid(child, nullptr, 0);
    return outcome;
}

} // namespace tamrel::cli
