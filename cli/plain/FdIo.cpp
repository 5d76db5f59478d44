/*
 * Moves an exact number of bytes through a descriptor, going on after short transfers and
 * interrupting signals. True means the full size was moved; after false, part of it may already
 * have gone through, so the stream's position is unknown.
 */
#include "cli/plain/FdIo.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tamrel::cli::plain {

bool writeAll(int fd, const void* data, std::size_t size, bool socket)
{
    const auto* bytes = static_cast<const char*>(data);
    std::size_t written = 0;
    while (written < size) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that could end the
        // process. send works on sockets only, hence the flag.
        const ssize_t n = socket ? ::send(fd, bytes + written, size - written, MSG_NOSIGNAL)
                                 : ::write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += std::size_t(n);
    }
    return true;
}

bool readAll(int fd, void* data, std::size_t size)
{
    auto* bytes = static_cast<char*>(data);
    std::size_t read = 0;
    while (read < size) {
        const ssize_t n = ::read(fd, bytes + read, size - read);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the input, a failure even when some bytes arrived before it.
        if (n <= 0)
            return false;
        read += std::size_t(n);
    }
    return true;
}

bool readAllBefore(int fd, void* data, std::size_t size, std::chrono::steady_clock::time_point deadline)
{
    auto* bytes = static_cast<char*>(data);
    std::size_t read = 0;
    while (read < size) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so less than one millisecond left counts as passed.
        if (left.count() <= 0)
            return false;
        pollfd watch{fd, POLLIN, 0};
        // The cap keeps the wait within an int: with 600000 ms left, poll waits at most 60000.
        if (::poll(&watch, 1, int(std::min<long long>(left.count(), 60000))) <= 0)
            continue; // interrupted or a minute passed: the deadline is checked again above
        const ssize_t n = ::recv(fd, bytes + read, size - read, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        read += std::size_t(n);
    }
    return true;
}

} // namespace tamrel::cli::plain
