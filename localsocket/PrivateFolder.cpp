/*
 * Checks a folder with a single lstat call and reports the first rule it breaks.
 */
#include "localsocket/PrivateFolder.h"

#include <cerrno>
#include <sys/stat.h>

namespace tamrel::localsocket {

FolderStatus checkPrivateFolder(const char* path, uid_t user)
{
    struct stat status
    {
    };
    if (::lstat(path, &status) != 0)
        return {FolderCheck::Unreadable, errno, 0};
    const mode_t mode = status.st_mode & 0777;
    if (S_ISLNK(status.st_mode))
        return {FolderCheck::SymbolicLink, 0, mode};
    if (!S_ISDIR(status.st_mode))
        return {FolderCheck::NotAFolder, 0, mode};
    if (status.st_uid != user)
        return {FolderCheck::OtherOwner, 0, mode};
    // Tests the group and other bits only: 0750 leaves 050 and is refused, while 0700 leaves 0 and
    // passes.
    if ((mode & 077) != 0)
        return {FolderCheck::OpenToOthers, 0, mode};
    return {FolderCheck::Private, 0, mode};
}

} // namespace tamrel::localsocket
