/*
 * Reads lines from standard input into a buffer that overwrites its bytes before freeing them.
 * nextInputLine does the reading for both prompting functions: readSecret wraps it in a change of
 * the terminal's echo, readLine only prints a prompt first. Prompts go to standard error, so they
 * do not mix with standard output. The buffer can be moved but not copied, so one object owns the
 * bytes at a time.
 */
#include "cli/plain/TypedInput.h"

#include "cli/plain/FdIo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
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
    // The source gives up the pointer, or both destructors would free it.
    other.m_data = nullptr;
    other.m_size = other.m_capacity = 0;
}

TypedBytes& TypedBytes::operator=(TypedBytes&& other) noexcept
{
    if (this != &other) {
        // The old bytes go before their pointer is overwritten; the self-move test above keeps
        // this from wiping the bytes to be moved.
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
        // wipe() also zeroes m_size, so the count is kept aside.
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

std::optional<TypedBytes> nextInputLine()
{
    TypedBytes line;
    bool readAny = false;
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // The end of the input ends the line too, so a last line without '\n' is still returned.
        // An empty line has n == 1 and counts as read, unlike the end of the input.
        if (n <= 0 || byte == '\n') {
            readAny = readAny || n > 0;
            break;
        }
        readAny = true;
        line.append(byte);
        byte = 0;
    }
    if (!readAny)
        return std::nullopt;
    if (line.size() > 0 && line.data()[line.size() - 1] == '\r')
        line.dropLast();
    return line;
}

std::optional<TypedBytes> readSecret(const std::string& prompt, bool fromStdin)
{
    if (fromStdin || !::isatty(STDIN_FILENO))
        return nextInputLine();
    writeToError(prompt);
    termios saved{};
    const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        // Only ECHO is cleared, so the terminal still handles backspace. TCSAFLUSH discards input
        // typed before the switch.
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::optional<TypedBytes> line = nextInputLine();
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The typed Enter was not echoed, so the line is ended here.
        writeToError("\n");
    }
    return line;
}

std::optional<TypedBytes> readLine(const std::string& prompt)
{
    if (::isatty(STDIN_FILENO))
        writeToError(prompt);
    return nextInputLine();
}

} // namespace tamrel::cli::plain
