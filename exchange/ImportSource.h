#pragma once

#include "exchange/ImportedEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tamrel::exchange {

// An entry of a file that is not brought in, and why: `reason` is a word ("columns", "name_empty",
// "too_long", "blank" …) and `field`, for "too_long", the record field that does not fit.
struct ImportRefusal
{
    qsizetype position = 0; // the entry's place in the file: the row after the header, the n-th entry
    QString name;           // the entry's name as the file gave it, for the user to find it; never a secret
    QString reason;
    QString field;
};

// What a reader took out of a file: the entries in file order with their places, what it refused itself, and
// the sections the file names (an export keeps its empty sections too).
struct ImportSource
{
    QString format; // "csv-chromium", "csv-firefox", "csv-keepassxc", "csv-tamrel", "csv-mapped", "tamrel", "kdbx"
    QList<ImportedEntry> entries;
    QList<qsizetype> positions; // one per entry
    QList<ImportRefusal> refusals;
    QStringList sections;

    void add(ImportedEntry entry, qsizetype position)
    {
        entries.append(std::move(entry));
        positions.append(position);
    }
};

} // namespace tamrel::exchange
