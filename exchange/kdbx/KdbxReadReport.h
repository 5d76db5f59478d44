#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tamrel::exchange {

// What an import should tell the user about what it left out or moved.
struct KdbxReadReport
{
    struct Attachments
    {
        QString entryName;
        QStringList names;
    };

    int skippedRecycleBinEntries = 0;
    int skippedBlankEntries = 0;
    QList<Attachments> attachmentsNotImported;
    // Custom fields written into their entry's notes, over all entries.
    int customFieldsMovedToNotes = 0;
    // Entries whose custom fields were left out because the notes would have grown past their limit.
    QStringList entriesWithFieldsLeftOut;
};

} // namespace tamrel::exchange
