// The start of `tamrel-cli status` against two references, each a fresh process, run back to back in rounds:
// a minimal Qt console program (QCoreApplication, one line out: this program with --minimal) and the least
// a status needs, bench_store_floor (Qt Core, the session bus and one read of the Secret Service, as any
// answer to "is there a session?" must). Prints the medians of wall and CPU time and the ratios. Run inside
// a desktop session or tests/support/test-session.sh (a keyring on the session bus).
//   bench_cli_start [ROUNDS]

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

struct Sample
{
    double wallMs = 0;
    double cpuMs = 0;
};

// One run of `program` with `argument`, its output discarded; nothing when it could not run or failed.
std::optional<Sample> runOnce(const std::string& program, const char* argument)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    const auto wall = std::chrono::steady_clock::now() - start;
    const auto ms = [](const timeval& time) {
        return double(time.tv_sec) * 1000.0 + double(time.tv_usec) / 1000.0;
    };
    return Sample{std::chrono::duration<double, std::milli>(wall).count(), ms(usage.ru_utime) + ms(usage.ru_stime)};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--minimal") == 0) {
        QCoreApplication application(argc, argv);
        QTextStream(stdout) << "minimal\n";
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    struct Program
    {
        const char* label;
        std::string path;
        const char* argument;
        std::vector<double> wall;
        std::vector<double> cpu;
    };
    std::vector<Program> programs{
        {"minimal Qt console program", argv[0], "--minimal", {}, {}},
        {"store floor (Qt Core + one Secret Service read)", TAMREL_STORE_FLOOR_PATH, nullptr, {}, {}},
        {"tamrel-cli status", TAMREL_CLI_PATH, "status", {}, {}}};
    for (int round = 0; round < rounds; ++round) {
        for (Program& program : programs) {
            const std::optional<Sample> sample = runOnce(program.path, program.argument);
            if (!sample) {
                std::fprintf(stderr, "%s did not run or failed\n", program.path.c_str());
                return 1;
            }
            program.wall.push_back(sample->wallMs);
            program.cpu.push_back(sample->cpuMs);
        }
    }
    const double minimalWall = median(programs[0].wall);
    const double minimalCpu = median(programs[0].cpu);
    for (const Program& program : programs)
        std::printf("%-50s median wall %6.1f ms (%.2fx)  CPU %6.1f ms (%.2fx)\n", program.label, median(program.wall),
                    median(program.wall) / minimalWall, median(program.cpu), median(program.cpu) / minimalCpu);
    return 0;
}
