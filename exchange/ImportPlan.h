#pragma once

#include "exchange/ImportSource.h"

#include "crypto/SectionList.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace tamrel::exchange {

// What the vault holds before an import: the user's own items as opened records, and the sections.
struct VaultContents
{
    QList<QJsonObject> items;
    crypto::SectionList sections;
};

// One item to write: a checked item record without its section, and the section's name (empty for none).
struct PlannedItem
{
    QJsonObject record;
    QString section;
    qsizetype position = 0;
};

// A section the file names that the vault cannot take; its items go to no section.
struct SectionRefusal
{
    QString name;
    QString reason; // "too_long" (over 40 units once trimmed) or "limit" (the vault would pass 50 sections)
};

// What an import would do, worked out before anything is written.
struct ImportPlan
{
    QString format;
    QList<PlannedItem> items;
    QStringList newSections; // created in this order before the items
    QList<SectionRefusal> sectionRefusals;
    qsizetype duplicates = 0;         // left out: the vault or an earlier entry already holds them
    qsizetype blank = 0;              // entries with nothing to store
    qsizetype attachmentsLeftOut = 0; // attachments of the entries brought in, which items cannot hold
    QList<ImportRefusal> refusals;    // the reader's and the item checks', in file order

    // Counts, the new sections' names and the refusals with the entries' names; no value of an entry.
    QJsonObject toJson() const;
};

// What two section names share when the section list takes them for the same: the trimmed text in lower case.
QString sectionMatchKey(const QString& name);

// The plan for `source` against `vault`. Each entry becomes an item record of its kind, not awaiting review,
// checked as the editor checks a save; one that fails is refused with the field (a value is never cut). An
// entry equal to an item of the vault or to an earlier entry in kind, name, username, URL, password, number
// and IBAN is a duplicate and left out unless `includeDuplicates`. A section is matched to the vault's by its
// trimmed name in any letter case, else created. Pure.
ImportPlan planImport(const ImportSource& source, const VaultContents& vault, bool includeDuplicates = false);

} // namespace tamrel::exchange
