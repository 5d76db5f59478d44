#pragma once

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

// The next line of standard input without its line end (and a '\r' before it), read a byte at a time so that
// nothing after the line is taken from the input. Nothing at the end of the input.
std::optional<TypedBytes> nextInputLine();
// A secret: the next input line when `fromStdin` or the input is no terminal; else typed after `prompt` (on
// standard error) with the echo off.
std::optional<TypedBytes> readSecret(const std::string& prompt, bool fromStdin);
// A visible answer: the prompt on standard error when the input is a terminal, then the next input line.
std::optional<TypedBytes> readLine(const std::string& prompt);

} // namespace tamrel::cli::plain
