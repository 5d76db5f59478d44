#pragma once

#include <QtGlobal>

namespace tamrel::exchange::kdbx {

// Bounds on what a database from outside may ask of this machine; beyond them it is refused as TooLarge.
inline constexpr qsizetype kMaxFileBytes = qsizetype{64} * 1024 * 1024;
// The payload once decrypted and inflated; gzip can multiply a file a thousandfold.
inline constexpr qsizetype kMaxPayloadBytes = qsizetype{256} * 1024 * 1024;
// One outer header field, and the outer header as a whole.
inline constexpr qsizetype kMaxHeaderFieldBytes = qsizetype{64} * 1024;
inline constexpr qsizetype kMaxHeaderBytes = qsizetype{1024} * 1024;
// Argon2d/Argon2id parameters.
inline constexpr quint64 kMaxArgon2MemoryBytes = quint64{1024} * 1024 * 1024;
inline constexpr quint64 kMaxArgon2Iterations = 100;
inline constexpr quint32 kMaxArgon2Parallelism = 64;
// Memory times passes: each bound alone still allows a derivation of minutes (1 GiB over 100 passes).
inline constexpr quint64 kMaxArgon2MemoryPasses = quint64{32} * 1024 * 1024 * 1024;
// AES-KDF rounds: a few seconds here.
inline constexpr quint64 kMaxAesKdfRounds = 100'000'000;
// Nesting of the inner XML, which is read without recursion but still bounded.
inline constexpr int kMaxXmlDepth = 128;
// Notes of an imported entry, in UTF-16 units, with its extra fields appended.
inline constexpr qsizetype kMaxImportedNotes = 20000;

} // namespace tamrel::exchange::kdbx
