// tamrel-browser-host: the browsers start it for the extension (native messaging) and talk to it on its
// standard input and output; it passes each message to the running application and its answer back.

#include "browserhost/HostRelay.h"

#include <QString>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

int main()
{
    // Messages may carry passwords: no core dump and no other process of the user reading this one's memory.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    std::signal(SIGPIPE, SIG_IGN);
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    return tamrel::browserhost::relayMessages(STDIN_FILENO, STDOUT_FILENO,
                                              runtimeDir ? QString::fromLocal8Bit(runtimeDir) : QString());
}
