#pragma once

#include "exchange/ImportError.h"
#include "exchange/ImportSource.h"
#include "exchange/kdbx/KdbxError.h"
#include "exchange/kdbx/KdbxReadReport.h"
#include "exchange/kdbx/KdbxReadResult.h"

#include <QJsonObject>

namespace tamrel::exchange {

// The entries of an opened KeePass database as an import source of format "kdbx", numbered in document
// order; the groups below the root that hold entries become its sections. Pure.
ImportSource importSourceFromKdbx(const KdbxImport& database);

// What the reader left out or moved, for the preview: counts and entry and attachment names, never a value.
// {"recycleBinSkipped", "blankSkipped", "attachments":[{"entry","names"}], "customFieldsMovedToNotes",
//  "fieldsLeftOut":[entry names]}. Pure.
QJsonObject kdbxReportToJson(const KdbxReadReport& report);

// The reader's refusal as the importer reports it: "wrong_password" for a password or key file that does not
// open the file, else a "kdbx_…" key for a file that cannot be read. Pure.
ImportError kdbxImportError(KdbxError error);

} // namespace tamrel::exchange
