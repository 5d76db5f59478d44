#pragma once

#include <QString>

#include <sys/types.h>

#include <variant>

namespace tamrel::localsocket {

// A private folder in the user's runtime folder and the socket in it, where one local service listens.
struct SocketPlace
{
    QString folder;
    QString socket;
};

// The place `socketName` in the folder `folderName` under `runtimeDir` ($XDG_RUNTIME_DIR), the folder created
// 0700 when missing and `create` is set (else a missing folder is an error). An error text when `runtimeDir`
// is empty, or the folder is a symbolic link, is not a folder, belongs to another user or is open to anyone
// else: nothing is served or trusted there. Any thread.
std::variant<SocketPlace, QString> socketPlace(const QString& runtimeDir, const QString& folderName,
                                               const QString& socketName, bool create = true);

// Whether the process at the other end of the connected Unix socket `fd` runs as `user` (SO_PEERCRED, as
// the kernel recorded it at connect time). False for anything that is not a connected Unix socket.
bool peerIsSameUser(int fd, uid_t user);

// A listening socket at `path` (mode 0600), or an error text: refused when a program already answers there; a
// socket file nobody answers on is left over from a program that died and is replaced. Close-on-exec.
std::variant<int, QString> listenAt(const QString& path);
// A socket connected to the program at `path`, or -1 when none answers there; a socket file nobody answers on
// is removed. Close-on-exec.
int connectTo(const QString& path);

} // namespace tamrel::localsocket
