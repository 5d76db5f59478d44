#include "cli/ClipboardKeeper.h"

#include "cli/DetachFromCaller.h"
#include "host/ClipboardService.h"
#include "host/HostCommands.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace tamrel::cli {
namespace {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void writeAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += n;
    }
}

// The keeper's first line of output, or nothing when it says nothing in time.
QByteArray readStatus(int fd)
{
    QByteArray status;
    pollfd watch{fd, POLLIN, 0};
    char buffer[256];
    while (!status.contains('\n') && ::poll(&watch, 1, 10000) > 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        status.append(buffer, n);
    }
    return status.left(status.indexOf('\n'));
}

} // namespace

std::optional<QString> spawnClipboardKeeper(const QString& program, const QString& text)
{
    if (!hasDisplay())
        return QStringLiteral("There is no display to hold the clipboard.");
    int input[2];
    int output[2];
    if (::pipe(input) != 0)
        return QStringLiteral("Could not start the clipboard keeper.");
    if (::pipe(output) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return QStringLiteral("Could not start the clipboard keeper.");
    }
    // The keeper outlives the command by 30 seconds, so it must hold none of the caller's descriptors: a
    // caller reading our output (`out=$(tamrel-cli copy …)`) waits until every writer has closed it. It gets
    // its two pipes, /dev/null for errors, and nothing else.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session, so that closing the terminal does not end it before the clear.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    const QByteArray path = QFile::encodeName(program);
    char* arguments[] = {const_cast<char*>(path.constData()), const_cast<char*>(kKeepClipboardArgument), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, path.constData(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(input[0]);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(input[1]);
        ::close(output[0]);
        return QStringLiteral("Could not start the clipboard keeper.");
    }
    QByteArray bytes = text.toUtf8();
    writeAll(input[1], bytes);
    bytes.fill('\0');
    ::close(input[1]);
    const QByteArray status = readStatus(output[0]);
    ::close(output[0]);
    if (status == "ok")
        return std::nullopt;
    return status.isEmpty() ? QStringLiteral("The clipboard keeper did not answer.") : QString::fromUtf8(status);
}

int runClipboardKeeper(int argc, char** argv)
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 1;
    QByteArray bytes = in.readAll();
    const QString text = QString::fromUtf8(bytes);
    bytes.fill('\0');

    QGuiApplication application(argc, argv);
    host::HostCommands commands;
    host::ClipboardService clipboard;
    clipboard.registerCommands(commands);
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    bool copied = false;
    commands.invoke(QStringLiteral("clipboard_copy"), {{QStringLiteral("text"), text}},
                    [&](const host::CommandResult& result) {
                        copied = result.ok;
                        out.write(result.ok ? QByteArray("ok\n") : result.error.toUtf8() + '\n');
                        out.close();
                    });
    if (!copied)
        return 1;
    detachFromCaller();
    // The service clears (or leaves alone) the clipboard once; then there is nothing left to keep.
    QObject::connect(&clipboard, &host::ClipboardService::clearChecked, &application, &QCoreApplication::quit);
    QTimer::singleShot(host::ClipboardService::defaultClearDelay + std::chrono::seconds(5), &application,
                       &QCoreApplication::quit);
    return application.exec();
}

} // namespace tamrel::cli
