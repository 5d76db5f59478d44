#pragma once

#include <QtGlobal>

namespace tamrel::exchange {

// The outer cipher of a written database.
enum class KdbxCipher { Aes256, ChaCha20 };

// Argon2id cost of a written database.
struct KdbxArgon2Parameters
{
    quint64 memoryBytes = quint64{64} * 1024 * 1024;
    quint64 iterations = 3;
    quint32 parallelism = 2;
};

} // namespace tamrel::exchange
