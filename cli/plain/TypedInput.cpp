/*
 * Reads typed answers and secrets line by line and keeps them in buffers that are zeroed before
 * they are freed. readSecret and readLine handle the prompt, and readSecret the echo too; both
 * then take the line from InputLines::next, which fills a block, moves its bytes into a TypedBytes
 * up to the line end and hands the surplus back. When a second descriptor is watched, inputFirst
 * polls both before a block is filled, and a stop there ends the wait without a line.
 */
#include "cli/plain/TypedInput.h"

#include "cli/plain/FdIo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tamrel::cli::plain {
namespace {

void writeToError(const std::string& text)
{
    writeAll(STDERR_FILENO, text.data(), text.size());
}

} // namespace

TypedBytes::TypedBytes(TypedBytes&& other) noexcept
    : m_data(other.m_data), m_size(other.m_size), m_capacity(other.m_capacity)
{
    // The source must let go of the pointer: its destructor wipes and frees whatever it still
    // holds.
    other.m_data = nullptr;
    other.m_size = other.m_capacity = 0;
}

TypedBytes& TypedBytes::operator=(TypedBytes&& other) noexcept
{
    // Without this check a self-move would wipe the very bytes it is meant to keep.
    if (this != &other) {
        wipe();
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_size = other.m_capacity = 0;
    }
    return *this;
}

void TypedBytes::append(unsigned char byte)
{
    if (m_size == m_capacity) {
        // Grown by copying into a new buffer and wiping the old one: realloc could leave a copy behind.
        const std::size_t capacity = m_capacity == 0 ? 128 : m_capacity * 2;
        auto* larger = static_cast<unsigned char*>(std::malloc(capacity));
        if (!larger)
            throw std::bad_alloc();
        if (m_size > 0)
            std::memcpy(larger, m_data, m_size);
        // wipe() resets the size along with the pointer, so it is saved first and put back after.
        const std::size_t size = m_size;
        wipe();
        m_data = larger;
        m_size = size;
        m_capacity = capacity;
    }
    m_data[m_size++] = byte;
}

void TypedBytes::dropLast()
{
    if (m_size > 0)
        m_data[--m_size] = 0;
}

void TypedBytes::wipe()
{
    if (m_data) {
        ::explicit_bzero(m_data, m_capacity);
        std::free(m_data);
    }
    m_data = nullptr;
    m_size = m_capacity = 0;
}

InputLines::InputLines(int fd) : m_fd(fd)
{
    struct stat status
    {
    };
    if (::fstat(fd, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)))
        m_readSize = 1;
}

InputLines::~InputLines()
{
    ::explicit_bzero(m_block, sizeof m_block);
}

void InputLines::giveBack()
{
    // Bytes read past the line: after a read of 10 bytes holding a 4-byte line and its '\n', 5 are
    // left and the offset moves back by 5. Where lseek fails, as on a terminal, they stay in the
    // block and the following next() begins with them.
    const std::size_t left = m_end - m_start;
    if (left > 0 && ::lseek(m_fd, -off_t(left), SEEK_CUR) >= 0)
        m_start = m_end;
    if (m_start == m_end) {
        ::explicit_bzero(m_block, m_end);
        m_start = m_end = 0;
    }
}

bool InputLines::inputFirst()
{
    if (m_stopFd < 0)
        return true;
    pollfd watched[2] = {{m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    int ready = -1;
    do
        ready = ::poll(watched, 2, -1);
    while (ready < 0 && errno == EINTR);
    // The other side speaking (or gone) wins over an answer typed at the same moment: it no longer waits.
    m_stopped = ready > 0 && watched[1].revents != 0;
    return !m_stopped;
}

std::optional<TypedBytes> InputLines::next()
{
    TypedBytes line;
    bool readAny = false;
    bool ended = false;
    m_stopped = false;
    while (!ended && line.size() <= kMaxTypedLineBytes) {
        if (m_start == m_end) {
            m_start = m_end = 0;
            if (!inputFirst())
                return std::nullopt;
            const ssize_t n = ::read(m_fd, m_block, m_readSize);
            if (n < 0 && errno == EINTR)
                continue;
            // End of the input or a read error. A last line without '\n' is still returned,
            // because readAny is set by then; an empty line gives an empty buffer, not nullopt.
            if (n <= 0)
                break;
            m_end = std::size_t(n);
        }
        readAny = true;
        while (m_start < m_end && line.size() <= kMaxTypedLineBytes) {
            const unsigned char byte = m_block[m_start++];
            if (byte == '\n') {
                ended = true;
                break;
            }
            line.append(byte);
        }
    }
    giveBack();
    if (!readAny)
        return std::nullopt;
    // A line over the cap keeps its '\r': dropping it would bring 65537 bytes down to 65536, and
    // the caller would take a cut line for a whole one.
    if (line.size() > 0 && line.size() <= kMaxTypedLineBytes && line.data()[line.size() - 1] == '\r')
        line.dropLast();
    return line;
}

std::optional<TypedBytes> readSecret(InputLines& input, const std::string& prompt, bool fromStdin)
{
    if (fromStdin || !::isatty(input.fd()))
        return input.next();
    writeToError(prompt);
    termios saved{};
    const bool terminal = ::tcgetattr(input.fd(), &saved) == 0;
    if (terminal) {
        // Only ECHO is cleared, so the terminal's other modes stay as they were. TCSAFLUSH also
        // discards what was typed but not yet read.
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(input.fd(), TCSAFLUSH, &quiet);
    }
    std::optional<TypedBytes> line = input.next();
    if (terminal) {
        ::tcsetattr(input.fd(), TCSAFLUSH, &saved);
        writeToError("\n");
    }
    return line;
}

std::optional<TypedBytes> readLine(InputLines& input, const std::string& prompt)
{
    const bool terminal = ::isatty(input.fd());
    if (terminal)
        writeToError(prompt);
    std::optional<TypedBytes> line = input.next();
    // What the agent says next starts on a line of its own.
    if (terminal && input.stopped())
        writeToError("\n");
    return line;
}

} // namespace tamrel::cli::plain
