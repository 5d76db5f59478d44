// Runs one program as a fresh process, with this process's standard streams, and appends its CPU time
// (user + system, in seconds to the microsecond) and its peak resident set (KiB) as one line to RESULT.
// GNU time prints CPU time to the hundredth of a second only, too coarse for the differences scripts/bench
// reports. The program's own exit status does not matter: the wrong-password runs fail on purpose.
//   bench_measure RESULT PROGRAM [ARGUMENT...]

#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_measure RESULT PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    pid_t child = 0;
    if (posix_spawnp(&child, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) {
        std::perror("wait4");
        return 1;
    }
    const auto seconds = [](const timeval& time) {
        return double(time.tv_sec) + double(time.tv_usec) / 1e6;
    };
    std::FILE* result = std::fopen(argv[1], "a");
    if (!result) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(result, "%.6f %ld\n", seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss);
    return std::fclose(result) == 0 ? 0 : 1;
}
