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

} // namespace tamrel::exchange
