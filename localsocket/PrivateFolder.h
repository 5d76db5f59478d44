#pragma once

#include <sys/types.h>

namespace tamrel::localsocket {

// What a folder that is to hold a private socket turned out to be.
enum class FolderCheck {
    Private,      // a real folder of `user`, open to nobody else
    Unreadable,   // lstat failed (errno tells why)
    SymbolicLink, // a link planted there could point anywhere
    NotAFolder,
    OtherOwner,
    OpenToOthers,
};

struct FolderStatus
{
    FolderCheck check = FolderCheck::Unreadable;
    int error = 0;   // errno of a failed lstat
    mode_t mode = 0; // the permission bits when they were read
};

// Checks `path` without following a link at its end. Any thread.
FolderStatus checkPrivateFolder(const char* path, uid_t user);

} // namespace tamrel::localsocket
