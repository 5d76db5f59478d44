#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tamrel::cli::plain {

// A buffer of bytes that are wiped when it is freed or cleared: what a person typed for the agent.
class TypedBytes
{
public:
    TypedBytes() = default;
    ~TypedBytes() { wipe(); }
    TypedBytes(TypedBytes&& other) noexcept;
    TypedBytes& operator=(TypedBytes&& other) noexcept;
    TypedBytes(const TypedBytes&) = delete;
    TypedBytes& operator=(const TypedBytes&) = delete;

    void append(unsigned char byte);
    // Removes the last byte, wiping it.
    void dropLast();
    const unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    void wipe();

private:
    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// The most a typed line may hold: far above any password, PIN or answer. A longer line comes back as its
// first kMaxTypedLineBytes + 1 bytes, for the caller to refuse, and the rest of it is not read.
inline constexpr std::size_t kMaxTypedLineBytes = 64 * 1024;

// The lines of an input, read in blocks, never taking more than the line from it: what a block holds past
// the line goes back to a seekable input (a file), so that whoever reads it next (another command of a
// script) starts right after the line. A pipe or socket cannot take bytes back, so it is read a byte at a
// time, which the cap bounds. A terminal gives one line per read. Wiped when done with.
class InputLines
{
public:
    explicit InputLines(int fd);
    ~InputLines();
    InputLines(const InputLines&) = delete;
    InputLines& operator=(const InputLines&) = delete;

    int fd() const { return m_fd; }
    // The next line without its line end (and a '\r' before it); nothing at the end of the input, and
    // nothing as well once the descriptor given to stopWhenReadable has something to read first.
    std::optional<TypedBytes> next();
    // While a line is awaited, `fd` (the agent, which may stop waiting for the answer) is watched too.
    void stopWhenReadable(int fd) { m_stopFd = fd; }
    // Whether the latest next() gave up for that descriptor.
    bool stopped() const { return m_stopped; }

private:
    void giveBack();
    // Whether input may be read now without waiting past the descriptor of stopWhenReadable.
    bool inputFirst();

    static constexpr std::size_t kBlock = 4096;
    int m_fd;
    std::size_t m_readSize = kBlock;
    unsigned char m_block[kBlock] = {};
    std::size_t m_start = 0;
    std::size_t m_end = 0;
    int m_stopFd = -1;
    bool m_stopped = false;
};

// A secret: the next input line when `fromStdin` or the input is no terminal; else typed after `prompt` (on
// standard error) with the echo off.
std::optional<TypedBytes> readSecret(InputLines& input, const std::string& prompt, bool fromStdin);
// A visible answer: the prompt on standard error when the input is a terminal, then the next input line.
std::optional<TypedBytes> readLine(InputLines& input, const std::string& prompt);

} // namespace tamrel::cli::plain
