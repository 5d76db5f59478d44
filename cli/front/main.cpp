// tamrel-cli: with an agent running, a command is handed to it from here without loading the libraries of
// the full program, whose start alone would cost more than the agent's answer. Every other command line
// (no agent, one for another server, commands the agent does not run) becomes the full program through
// execv, with the same arguments, streams and environment.

#include "cli/front/FrontAgent.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The full program: TAMREL_FULL_PROGRAM relative to the folder of this executable, in the build tree as
// when installed.
std::string fullProgram()
{
    char self[PATH_MAX];
    const ssize_t size = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (size <= 0)
        return {};
    std::string path(self, std::size_t(size));
    return path.substr(0, path.rfind('/') + 1) + TAMREL_FULL_PROGRAM;
}

// A large command spends much of its time beyond the key derivation on first touches of fresh memory
// pages; transparent huge pages for the allocator's heap cut those faults several-fold at the same peak
// memory. Only a request: a kernel that offers none ignores it, and a setting of the user's own wins.
void preferHugePages()
{
    constexpr char kSetting[] = "glibc.malloc.hugetlb=1";
    const char* current = std::getenv("GLIBC_TUNABLES");
    if (current && std::strstr(current, "glibc.malloc.hugetlb"))
        return;
    const std::string value = current && *current ? std::string(current) + ':' + kSetting : std::string(kSetting);
    ::setenv("GLIBC_TUNABLES", value.c_str(), 1);
}

} // namespace

int main(int argc, char** argv)
{
    // What the agent answers may be a secret (show --reveal): no core file keeps it.
    const rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

    // The hidden modes (the agent itself, the clipboard keeper) belong to the full program.
    const bool hiddenMode = argc > 1 && std::strncmp(argv[1], "__", 2) == 0;
    const std::string program = fullProgram();
    if (!hiddenMode) {
        // The agent is the full program itself, as the kernel names it (links and ".." resolved).
        char resolved[PATH_MAX];
        const std::string agent = ::realpath(program.c_str(), resolved) ? std::string(resolved) : std::string();
        if (const std::optional<int> status = tamrel::cli::front::runInAgent(argc, argv, agent))
            return *status;
    }
    preferHugePages();
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "tamrel-cli: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}
