/*
 * Turns the gathered records into a header row and one row per item, then hands them to the CSV
 * writer.
 */
#include "exchange/ExportCsv.h"

#include "exchange/csv/CsvFormat.h"
#include "exchange/csv/CsvWriter.h"

#include <QHash>

namespace tamrel::exchange {

QByteArray exportCsv(const ExportContent& content)
{
    // Ids are folded to lower case here and at the lookup, so letter case never separates an item
    // from its section.
    QHash<QString, QString> sectionNames;
    for (const crypto::Section& section : content.sections)
        sectionNames.insert(section.id.toLower(), section.name);
    const QStringList& columns = csv::tamrelCsvColumns();
    QList<QStringList> rows{columns};
    for (const QJsonObject& item : content.items) {
        QStringList row;
        // A missing or non-text value gives an empty cell, so each row stays as wide as the
        // header.
        for (const QString& column : columns) {
            if (column == QStringLiteral("section"))
                row.append(sectionNames.value(item.value(QStringLiteral("folderId")).toString().toLower()));
            else if (column == QStringLiteral("favorite"))
                row.append(item.value(column).toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            else
                row.append(item.value(column).toString());
        }
        rows.append(row);
    }
    return csv::writeCsv(rows);
}

} // namespace tamrel::exchange
