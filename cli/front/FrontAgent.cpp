#include "cli/front/FrontAgent.h"

#include "cli/front/FrontFrames.h"
#include "cli/plain/FdIo.h"
#include "cli/plain/TypedInput.h"
#include "host/AppIdentifier.h"
#include "localsocket/PrivateFolder.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tamrel::cli::front {
namespace {

using plain::readLine;
using plain::readSecret;
using plain::TypedBytes;
using plain::writeAll;

using namespace std::chrono_literals;

// As the agent's own limit: the largest output a command may send in one frame.
constexpr std::uint32_t kMaxFrameBytes = 64u * 1024 * 1024;
// A command may wait on the network, and a question on a person typing.
constexpr auto kCommandTimeout = 10min;
constexpr int kExitError = 1;

// Cuts each three bytes into four 6-bit digits, highest bits first, and pads the remainder with
// '='. "Ma" gives the digits 19, 22 and 4, so "TWE=".
std::string base64(std::string_view bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The cast to uint8_t comes first because char may be signed: a byte from 0x80 up would
        // otherwise spread its sign bit over the whole group.
        const std::uint32_t group = std::uint32_t(std::uint8_t(bytes[i])) << 16 |
                                    std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 | std::uint8_t(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            text += kDigits[(group >> shift) & 63];
    }
    if (i < bytes.size()) {
        std::uint32_t group = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            group |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        text += kDigits[(group >> 18) & 63];
        text += kDigits[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

// One connection to the agent, in AgentChannel's frames. Owns the descriptor.
class Connection
{
public:
    // Takes over `fd`, which the destructor closes. Copying is deleted so that it is not closed
    // twice.
    explicit Connection(int fd) : m_fd(fd) {}
    ~Connection() { ::close(m_fd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends head and body as one frame, with a single length covering both, so typed bytes need
    // not be joined into another string first.
    bool send(std::string_view head, const unsigned char* body = nullptr, std::size_t bodySize = 0)
    {
        const std::size_t size = head.size() + bodySize;
        // Big-endian: a frame of 300 bytes is announced as 0, 0, 1, 44.
        const unsigned char length[4] = {std::uint8_t(size >> 24), std::uint8_t(size >> 16), std::uint8_t(size >> 8),
                                         std::uint8_t(size)};
        return writeAll(m_fd, length, 4, true) && writeAll(m_fd, head.data(), head.size(), true) &&
               (bodySize == 0 || writeAll(m_fd, body, bodySize, true));
    }

    // The next frame, or nothing when the connection ends, the wait passes the deadline or it is too long.
    std::optional<std::string> receive()
    {
        // One deadline covers the length and the bytes of this frame. The next call starts a new
        // one, so a long command is bounded per frame, not as a whole.
        const auto deadline = std::chrono::steady_clock::now() + kCommandTimeout;
        unsigned char length[4];
        if (!plain::readAllBefore(m_fd, length, 4, deadline))
            return std::nullopt;
        const std::uint32_t size =
            std::uint32_t(length[0]) << 24 | std::uint32_t(length[1]) << 16 | std::uint32_t(length[2]) << 8 | length[3];
        // Tested before the string is allocated, so the announced length cannot demand more memory
        // than the limit.
        if (size > kMaxFrameBytes)
            return std::nullopt;
        std::string frame(size, '\0');
        // A length of 0 gives an empty string rather than nothing; runInAgent takes both as the
        // end.
        if (size > 0 && !plain::readAllBefore(m_fd, frame.data(), size, deadline))
            return std::nullopt;
        return frame;
    }

private:
    int m_fd;
};

// The folder of the profile's agent when it is safely ours: a real folder (not a link planted there), of
// this user, open to nobody else. The agent makes the same checks before it listens there.
std::optional<std::string> agentFolder(const std::string& profile)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return std::nullopt;
    std::string folder = std::string(runtime) + '/' + host::kAppIdentifier + kCliSuffix;
    if (!profile.empty())
        folder += '.' + profile;
    if (localsocket::checkPrivateFolder(folder.c_str(), ::geteuid()).check != localsocket::FolderCheck::Private)
        return std::nullopt;
    return folder;
}

// The executable of the process `pid` as the kernel knows it, or empty.
std::string executableOf(pid_t pid)
{
    char path[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t size = ::readlink(link.c_str(), path, sizeof path);
    if (size <= 0 || std::size_t(size) >= sizeof path)
        return {};
    return std::string(path, std::size_t(size));
}

// A connection to the agent at `path` whose process runs as this user and is `agentProgram` itself, or -1.
// Nothing is sent before both hold: whatever else listens there (another program of this user that bound
// the path first) learns nothing, not even the command line.
int connectToAgent(const std::string& path, const std::string& agentProgram)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int connected = -1;
    do
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (connected != 0 && errno == EINTR);
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // An agent of another user has no business answering for this one; the kernel recorded the peer's
    // process when it connected, so it cannot be swapped for another afterwards.
    if (connected != 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials || credentials.pid == 0 || credentials.uid != ::geteuid() || agentProgram.empty() ||
        executableOf(credentials.pid) != agentProgram) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The command word of the command line: the first word that is no global option (nor the value of one).
// Empty for --help, -h and --version, which the full program answers.
std::string_view commandOf(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--help" || word == "-h" || word == "--version")
            return {};
        if (!word.starts_with("--"))
            return word;
        if (word == "--server" || word == "--ca-file" || word == "--profile")
            ++i;
    }
    return {};
}

bool servedByAgent(std::string_view command)
{
    for (const char* served : kAgentCommands) {
        if (command == served)
            return true;
    }
    return false;
}

// The questions the agent may ask for this command line: secrets only of add and edit with --secret
// (the master password line before them, then the values); a visible answer only of rm (its
// confirmation). Any other question is answered as the end of the input, whatever asks it.
struct ExpectedQuestions
{
    bool secrets = false;
    bool line = false;
};

ExpectedQuestions expectedQuestions(std::string_view command, int argc, char** argv)
{
    ExpectedQuestions expected;
    if (command == "add" || command == "edit") {
        for (int i = 1; i < argc && !expected.secrets; ++i) {
            const std::string_view word = argv[i];
            expected.secrets = word == "--secret" || word.starts_with("--secret=");
        }
    }
    expected.line = command == "rm";
    return expected;
}

// Builds the opening JSON frame by hand. Base64 has no quotes or backslashes, so no text needs
// escaping, and words that are not UTF-8 arrive unchanged. The program's own name is left out:
// "show" alone gives the words ["c2hvdw=="].
std::string request(int argc, char** argv)
{
    std::string json = "{\"type\":\"front\",\"words\":[";
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            json += ',';
        json += '"' + base64(argv[i]) + '"';
    }
    json += "],\"environment\":{";
    bool first = true;
    for (const char* name : kForwardedVariables) {
        const char* value = std::getenv(name);
        // Unset and empty variables are both left out, so the agent cannot tell one from the
        // other.
        if (!value || !*value)
            continue;
        if (!first)
            json += ',';
        first = false;
        json += '"' + std::string(name) + "\":\"" + base64(value) + '"';
    }
    json += '}';
    // With a null buffer getcwd allocates the result, which is freed below. If it fails, the
    // request simply has no "folder".
    if (char* folder = ::getcwd(nullptr, 0)) {
        json += ",\"folder\":\"" + base64(folder) + '"';
        std::free(folder);
    }
    json += ",\"inputIsTerminal\":";
    json += ::isatty(STDIN_FILENO) == 1 ? "true" : "false";
    json += '}';
    return json;
}

// An empty line is sent as the '+' byte alone, which keeps it distinct from the empty frame that
// means the input ended.
bool answer(Connection& agent, const std::optional<TypedBytes>& typed)
{
    if (!typed)
        return agent.send({});
    return agent.send(std::string_view(&kTypedFrame, 1), typed->data(), typed->size());
}

} // namespace

// The last profile named wins, and words after "--" are not looked at. The word after --profile is
// consumed as its value, even when it is "--".
std::optional<std::string> profileOf(int argc, char** argv)
{
    std::string profile;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--")
            break;
        if (word == "--profile" && i + 1 < argc)
            profile = argv[++i];
        else if (word.starts_with("--profile="))
            profile = word.substr(std::strlen("--profile="));
    }
    if (profile.size() > 32)
        return std::nullopt;
    // Refusing '/' and '.' here matters because agentFolder puts the name into a path.
    for (const char c : profile) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'))
            return std::nullopt;
    }
    return profile;
}

std::optional<int> runInAgent(int argc, char** argv, const std::string& agentProgram)
{
    const std::string_view command = commandOf(argc, argv);
    if (!servedByAgent(command))
        return std::nullopt;
    const ExpectedQuestions expected = expectedQuestions(command, argc, argv);
    const std::optional<std::string> profile = profileOf(argc, argv);
    if (!profile)
        return std::nullopt;
    const std::optional<std::string> folder = agentFolder(*profile);
    if (!folder)
        return std::nullopt;
    const int fd = connectToAgent(*folder + '/' + kAgentSocketName, agentProgram);
    if (fd < 0)
        return std::nullopt;
    Connection agent(fd);
    plain::InputLines input(STDIN_FILENO);
    // The agent may stop waiting for an answer (it locked): then what it says next is read at once.
    input.stopWhenReadable(fd);
    if (!agent.send(request(argc, argv)))
        return std::nullopt;
    bool heard = false;
    for (;;) {
        const std::optional<std::string> frame = agent.receive();
        if (!frame || frame->empty()) {
            // Gone before it took the command (it was stopping): the full program runs it. Gone in the middle:
            // what it did is unknown, so it is not done twice.
            if (!heard)
                return std::nullopt;
            const std::string_view stopped = "agent: the agent stopped before the command finished\n";
            writeAll(STDERR_FILENO, stopped.data(), stopped.size(), false);
            return kExitError;
        }
        const std::string_view body = std::string_view(*frame).substr(1);
        switch ((*frame)[0]) {
        case kDeclinedFrame:
            if (!heard)
                return std::nullopt;
            break;
        case kOutFrame:
            writeAll(STDOUT_FILENO, body.data(), body.size(), false);
            break;
        case kErrFrame:
            writeAll(STDERR_FILENO, body.data(), body.size(), false);
            break;
        case kDoneFrame:
            return std::atoi(std::string(body).c_str());
        case kAskSecretFrame:
            if (!expected.secrets || body.empty()) {
                answer(agent, std::nullopt);
                break;
            }
            if (std::optional<TypedBytes> typed = readSecret(input, std::string(body.substr(1)), body[0] == '1');
                !input.stopped())
                answer(agent, typed);
            break;
        case kAskLineFrame:
            if (!expected.line) {
                answer(agent, std::nullopt);
                break;
            }
            if (std::optional<TypedBytes> typed = readLine(input, std::string(body)); !input.stopped())
                answer(agent, typed);
            break;
        default:
            break;
        }
        heard = true;
    }
}

} // namespace tamrel::cli::front
