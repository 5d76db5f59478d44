#pragma once

#include "exchange/ExportContent.h"
#include "exchange/ImportSource.h"
#include "exchange/kdbx/KdbxContent.h"
#include "exchange/kdbx/KdbxReadResult.h"

namespace tamrel::exchange {

// The entries of a read database as an import source ("kdbx"), numbered from 1 in document order, with the
// groups they name as its sections. Pure.
ImportSource importSourceFromKdbx(const KdbxImport& database);

// The content of an export as a database: each section a group, each item an entry of its kind with its
// section's name (a card's and a bank account's fields as extra fields). Pure.
KdbxContent kdbxContentFromExport(const ExportContent& content);

} // namespace tamrel::exchange
