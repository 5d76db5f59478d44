#pragma once

#include "exchange/ImportedEntry.h"

#include <QList>
#include <QStringList>

namespace tamrel::exchange {

// What a database is written from: the groups under the root, by name, and the entries. An entry's
// `section` names its group (one missing from `groups` is added); an empty one puts it in the root.
struct KdbxContent
{
    QStringList groups;
    QList<ImportedEntry> entries;
};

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
