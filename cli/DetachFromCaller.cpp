/*
 * Puts /dev/null over the three standard descriptors and changes to the root folder; when
 * /dev/null cannot be opened, only the folder change is tried.
 */
#include "cli/DetachFromCaller.h"

#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace tamrel::cli {

void detachFromCaller()
{
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            ::dup2(null, fd);
        ::close(null);
    }
    [[maybe_unused]] const int changed = ::chdir("/");
}

} // namespace tamrel::cli
