/*
 * Builds CSV text from rows in one pass, quoting just the fields that need it and joining them
 * with commas. Neither the number of fields per row nor a header is checked.
 */
#include "exchange/csv/CsvWriter.h"

namespace tamrel::exchange::csv {
namespace {

bool needsQuotes(const QString& field)
{
    // front() and back() need at least one character.
    if (field.isEmpty())
        return false;
    if (field.front().isSpace() || field.back().isSpace())
        return true;
    for (const QChar c : field) {
        // The semicolon is quoted too, since readCsv counts unquoted ones in the header when it
        // picks the separator.
        if (c == u',' || c == u';' || c == u'"' || c == u'\n' || c == u'\r')
            return true;
    }
    return false;
}

} // namespace

QByteArray writeCsv(const QList<QStringList>& rows)
{
    QByteArray text;
    for (const QStringList& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                text.append(',');
            const QString& field = row[i];
            if (needsQuotes(field)) {
                QString quoted = field;
                // `say "hi"` is written as `"say ""hi"""`.
                quoted.replace(u'"', QStringLiteral("\"\""));
                text.append('"').append(quoted.toUtf8()).append('"');
            } else {
                text.append(field.toUtf8());
            }
        }
        text.append("\r\n");
    }
    return text;
}

} // namespace tamrel::exchange::csv
