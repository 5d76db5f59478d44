#pragma once

#include <chrono>
#include <cstddef>

namespace tamrel::cli::plain {

// All of `size` bytes to the descriptor `fd`, resuming after signals; false when the other end has gone or
// the write failed. With `socket`, a peer that went away fails the call instead of raising SIGPIPE.
bool writeAll(int fd, const void* data, std::size_t size, bool socket = false);
// All of `size` bytes from `fd`, blocking, resuming after signals; false at the end of the input or on an error.
bool readAll(int fd, void* data, std::size_t size);
// All of `size` bytes from the socket `fd`, waiting at most until `deadline`; false when it passes, the peer
// has gone or the read failed.
bool readAllBefore(int fd, void* data, std::size_t size, std::chrono::steady_clock::time_point deadline);

} // namespace tamrel::cli::plain
