#pragma once

#include "exchange/ImportedEntry.h"
#include "exchange/kdbx/KdbxReadResult.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tamrel::exchange::kdbx {

// An entry as the XML gives it: its string fields in document order and the names of its attachments.
struct KdbxEntryFields
{
    QList<QPair<QString, QString>> strings;
    QStringList attachments;
    QString section;
};

// Maps the standard fields, takes the TOTP secret from "otp" (an otpauth:// URI) or from the other
// programs' TOTP fields, and appends the other fields to the notes under a marker line unless that would
// take the notes past their limit, counting what it did in `report`.
ImportedEntry importedEntryFrom(const KdbxEntryFields& fields, KdbxReadReport& report);

} // namespace tamrel::exchange::kdbx
