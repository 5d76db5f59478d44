/*
 * Launches a helper process and hands it clipboard text over a pair of pipes. `start` checks that
 * a display is named, spawns the program with that display in its environment, and leaves the
 * parent's two pipe ends in a ClipboardKeeper. `copy` then sends one length-prefixed text and
 * waits for a status line before it returns. The object owns both descriptors: moving transfers
 * them, and a failed copy or destruction closes them.
 */
#include "cli/ClipboardKeeper.h"

#include "cli/plain/FdIo.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace tamrel::cli {
namespace {

// Both the lookup and the filtering of the inherited environment use this list, so a name added
// here affects both.
const char* const kDisplayVariableNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"};

// XAUTHORITY alone does not count, since it tells where the X credentials are, not which display
// to use.
bool namesADisplay(const DisplayVariables& display)
{
    return std::any_of(display.begin(), display.end(), [](const auto& variable) {
        return variable.first == QLatin1String("DISPLAY") || variable.first == QLatin1String("WAYLAND_DISPLAY");
    });
}

// This process's environment with the display variables of `display` in place of its own.
QList<QByteArray> environmentFor(const DisplayVariables& display)
{
    QList<QByteArray> entries;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray text(*entry);
        const QByteArray name = text.left(text.indexOf('='));
        if (std::none_of(std::begin(kDisplayVariableNames), std::end(kDisplayVariableNames),
                         [&name](const char* own) { return name == own; }))
            entries.append(text);
    }
    for (const auto& [name, value] : display)
        entries.append(name.toLocal8Bit() + '=' + value.toLocal8Bit());
    return entries;
}

// The keeper's first line of output, or nothing when it says nothing in time.
QByteArray readStatus(int fd)
{
    QByteArray status;
    pollfd watch{fd, POLLIN, 0};
    char buffer[256];
    // The ten seconds apply to each wait, not to the whole answer. Bytes are gathered until a
    // newline because a pipe may deliver the line in pieces.
    while (!status.contains('\n') && ::poll(&watch, 1, 10000) > 0) {
        // Zero means the keeper's end is closed, which shows here only because `start` closed the
        // parent's copy of the write end.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        status.append(buffer, n);
    }
    // Without a newline indexOf gives -1 and left returns an empty array, so a cut-off "o" counts
    // as no answer.
    return status.left(status.indexOf('\n'));
}

} // namespace

DisplayVariables displayVariablesFrom(const std::function<QString(const QString&)>& valueOf)
{
    DisplayVariables display;
    for (const char* name : kDisplayVariableNames) {
        const QString value = valueOf(QLatin1String(name));
        if (!value.isEmpty())
            display.append({QLatin1String(name), value});
    }
    return display;
}

DisplayVariables currentDisplayVariables()
{
    return displayVariablesFrom([](const QString& name) { return qEnvironmentVariable(name.toLatin1().constData()); });
}

std::optional<QString> ClipboardKeeper::start(const QString& program, const DisplayVariables& display,
                                              ClipboardKeeper* started)
{
    if (!namesADisplay(display))
        return QStringLiteral("There is no display to hold the clipboard.");
    int input[2];
    int output[2];
    // Close-on-exec keeps these ends out of other programs this process runs; a stray copy of
    // input[1] would keep the keeper from seeing its input end.
    if (::pipe2(input, O_CLOEXEC) != 0)
        return QStringLiteral("Could not start the clipboard keeper.");
    if (::pipe2(output, O_CLOEXEC) != 0) {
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
    // Must follow the two dup2 actions: they run in the order added, and this one closes
    // descriptors 3 and up, where the original pipe ends normally are.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session, so that closing the terminal does not end it before the clear.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    const QByteArray path = QFile::encodeName(program);
    char* arguments[] = {const_cast<char*>(path.constData()), nullptr};
    // Has to live until posix_spawn returns, because `entries` holds pointers into its arrays.
    QList<QByteArray> environment = environmentFor(display);
    QList<char*> entries;
    for (QByteArray& entry : environment)
        entries.append(entry.data());
    entries.append(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, path.constData(), &actions, &attributes, arguments, entries.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(input[0]);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(input[1]);
        ::close(output[0]);
        return QStringLiteral("Could not start the clipboard keeper.");
    }
    *started = ClipboardKeeper();
    started->m_pid = child;
    started->m_input = input[1];
    started->m_output = output[0];
    started->m_display = display;
    return std::nullopt;
}

// The source is left with -1 descriptors, so its destructor closes nothing the new object now
// owns.
ClipboardKeeper::ClipboardKeeper(ClipboardKeeper&& other) noexcept
    : m_pid(std::exchange(other.m_pid, 0)), m_input(std::exchange(other.m_input, -1)),
      m_output(std::exchange(other.m_output, -1)), m_display(std::move(other.m_display))
{}

ClipboardKeeper& ClipboardKeeper::operator=(ClipboardKeeper&& other) noexcept
{
    // Without this test a self-move would close the very pipes it is meant to keep.
    if (this != &other) {
        closePipes();
        m_pid = std::exchange(other.m_pid, 0);
        m_input = std::exchange(other.m_input, -1);
        m_output = std::exchange(other.m_output, -1);
        m_display = std::move(other.m_display);
    }
    return *this;
}

ClipboardKeeper::~ClipboardKeeper()
{
    closePipes();
}

void ClipboardKeeper::closePipes()
{
    // Storing -1 makes a second call harmless and turns isStarted false; the pid and display stay.
    for (int* fd : {&m_input, &m_output}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

std::optional<QString> ClipboardKeeper::copy(const QString& text)
{
    if (m_input < 0)
        return QStringLiteral("The clipboard keeper did not answer.");
    QByteArray bytes = text.toUtf8();
    unsigned char length[4];
    // The prefix counts UTF-8 bytes, not characters, high byte first: "é" is two bytes and gives
    // 00 00 00 02.
    qToBigEndian(quint32(bytes.size()), length);
    const bool sent =
        plain::writeAll(m_input, length, 4) && plain::writeAll(m_input, bytes.constData(), size_t(bytes.size()));
    bytes.fill('\0');
    const QByteArray status = sent ? readStatus(m_output) : QByteArray();
    if (status == "ok")
        return std::nullopt;
    // A keeper that failed once is not asked again.
    closePipes();
    return status.isEmpty() ? QStringLiteral("The clipboard keeper did not answer.") : QString::fromUtf8(status);
}

QString clipboardKeeperBeside(const QString& program)
{
    return QFileInfo(program).absoluteDir().filePath(QLatin1String(kClipboardKeeperProgram));
}

std::optional<QString> spawnClipboardKeeper(const QString& program, const QString& text)
{
    // This object goes away on return, which closes the pipes and so ends the process's input
    // after one text.
    ClipboardKeeper keeper;
    if (const std::optional<QString> failed = ClipboardKeeper::start(program, currentDisplayVariables(), &keeper))
        return failed;
    return keeper.copy(text);
}

} // namespace tamrel::cli
