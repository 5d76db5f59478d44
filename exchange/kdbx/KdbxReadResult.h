#pragma once

#include "exchange/ImportedEntry.h"
#include "exchange/kdbx/Checked.h"
#include "exchange/kdbx/KdbxError.h"
#include "exchange/kdbx/KdbxReadReport.h"

#include <QList>

namespace tamrel::exchange {

// The entries a database gave, in document order, and what became of the rest.
struct KdbxImport
{
    QList<ImportedEntry> entries;
    KdbxReadReport report;
};

// The entries of a database and the report, or why it could not be read.
using KdbxReadResult = kdbx::Checked<KdbxImport>;

} // namespace tamrel::exchange
