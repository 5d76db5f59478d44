/*
 * Finds a private per-user folder for a Unix socket and opens the listening or connecting end
 * there. socketPlace settles the path and leaves the judgement of the folder to
 * checkPrivateFolder. listenAt first tries connectTo on its path, which shows whether a program
 * already listens and clears a dead socket file out of the way of bind. Descriptors that listenAt
 * and connectTo return belong to the caller.
 */
#include "localsocket/SocketPlace.h"

#include "localsocket/PrivateFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tamrel::localsocket {
namespace {

// Returns false when the encoded path does not fit. A path that just fills sun_path is refused
// too, since the zero byte left by memset must remain to end it.
bool addressFor(const QString& path, sockaddr_un* address)
{
    const QByteArray encoded = QFile::encodeName(path);
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (encoded.size() >= qsizetype(sizeof address->sun_path))
        return false;
    std::memcpy(address->sun_path, encoded.constData(), size_t(encoded.size()));
    return true;
}

int newSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// 0 when connected; else the errno of the failure.
int tryConnect(int fd, const sockaddr_un& address)
{
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return 0;
        // A signal can interrupt connect before it has finished, which says nothing about the
        // listener, so the call is repeated.
        if (errno != EINTR)
            return errno;
    }
}

} // namespace

// With `create` false a missing folder is not made, and the result is the "cannot read" text. An
// existing folder is accepted by mkdir's EEXIST, but it still has to pass the same check as a new
// one.
std::variant<SocketPlace, QString> socketPlace(const QString& runtimeDir, const QString& folderName,
                                               const QString& socketName, bool create)
{
    if (runtimeDir.isEmpty())
        return QStringLiteral("XDG_RUNTIME_DIR is not set, so there is no private place for a socket");
    const QString folder = QDir(runtimeDir).filePath(folderName);
    const QByteArray encoded = QFile::encodeName(folder);
    if (create && ::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("cannot create %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    // Not following a link: a symbolic link planted here could point the socket anywhere.
    const FolderStatus status = checkPrivateFolder(encoded.constData(), ::geteuid());
    switch (status.check) {
    case FolderCheck::Private:
        return SocketPlace{folder, QDir(folder).filePath(socketName)};
    case FolderCheck::Unreadable:
        return QStringLiteral("cannot read %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(status.error)));
    case FolderCheck::SymbolicLink:
        return QStringLiteral("%1 is a symbolic link; refusing to use it").arg(folder);
    case FolderCheck::NotAFolder:
        return QStringLiteral("%1 is not a folder; refusing to use it").arg(folder);
    case FolderCheck::OtherOwner:
        return QStringLiteral("%1 belongs to another user; refusing to use it").arg(folder);
    case FolderCheck::OpenToOthers:
        break;
    }
    // The mode is padded to three octal digits, so 0750 prints as 750 and 0005 as 005.
    return QStringLiteral("%1 is open to other users (mode %2, not 700); refusing to use it")
        .arg(folder)
        .arg(status.mode, 3, 8, QLatin1Char('0'));
}

// Asks the kernel for the peer's user id instead of relying on anything the peer sends. A failed
// or short answer counts as another user.
bool peerIsSameUser(int fd, uid_t user)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return false;
    // An unconnected socket reports no process at all.
    return credentials.pid != 0 && credentials.uid == user;
}

std::variant<int, QString> listenAt(const QString& path)
{
    sockaddr_un address{};
    if (!addressFor(path, &address))
        return QStringLiteral("the socket path %1 is too long").arg(path);
    // Needed even when no program runs: a leftover socket file would make bind fail with
    // EADDRINUSE, and connectTo removes it when the connection is refused.
    const int probe = connectTo(path);
    if (probe >= 0) {
        ::close(probe);
        return QStringLiteral("a program is already running at %1").arg(path);
    }
    const int fd = newSocket();
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const QByteArray encoded = QFile::encodeName(path);
    // Created without any access for others from the first moment, then narrowed to the owner's read and write.
    const mode_t previous = ::umask(0177);
    // The mask 0177 leaves at most 0600 on the socket file. It applies to the whole process, so
    // files other threads create in this moment are narrowed too, and it is restored right after
    // bind.
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bindError = errno;
    ::umask(previous);
    if (bound != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return QStringLiteral("cannot listen on %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(bindError)));
    }
    return fd;
}

// Returns a connected descriptor, or -1 for every kind of failure. Only a refused connection
// removes the file; after other errors it stays.
int connectTo(const QString& path)
{
    sockaddr_un address{};
    if (!addressFor(path, &address))
        return -1;
    const int fd = newSocket();
    if (fd < 0)
        return -1;
    const int error = tryConnect(fd, address);
    if (error == 0)
        return fd;
    ::close(fd);
    // A socket file with no listener behind it: the program that made it died without removing it.
    if (error == ECONNREFUSED)
        ::unlink(QFile::encodeName(path).constData());
    return -1;
}

} // namespace tamrel::localsocket
