/*
 * Turns the bytes of a CSV file into a table of rows, or into an error with a key and a message.
 * The bytes pass a size check and a UTF-8 check, lose their byte-order mark, and the header line
 * then decides the separator. A parser walks the text once, byte by byte, gathering a field, then
 * a row, then the table. Its position flags and line count are shared by the steps that end a
 * field or a row, and the first error ends the parse.
 */
#include "exchange/csv/CsvReader.h"

#include "crypto/Encoding.h"

#include <QByteArray>
#include <QString>

namespace tamrel::exchange::csv {
namespace {

ImportError failure(const char* key, const QString& message)
{
    return {QString::fromLatin1(key), message};
}

QString atLine(qsizetype line)
{
    return QStringLiteral(" (line %1)").arg(line);
}

// Counted on the header line only, so that a comma inside a later note cannot change the separator.
char detectSeparator(QByteArrayView text)
{
    qsizetype commas = 0;
    qsizetype semicolons = 0;
    bool quoted = false;
    for (const char c : text) {
        // A doubled quote flips the flag twice and so changes nothing. In `"x,y";b` the comma is
        // inside quotes and is not counted, which leaves 0 commas against 1 semicolon.
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r'))
            break;
        else if (!quoted && c == ',')
            ++commas;
        else if (!quoted && c == ';')
            ++semicolons;
    }
    // A tie, such as a header with a single column, gives the comma.
    return semicolons > commas ? ';' : ',';
}

// Good for one run: the field, row and line state is not reset between runs, and the text is only
// viewed, so its bytes must outlive the parser.
class Parser
{
public:
    Parser(QByteArrayView text, char separator) : m_text(text), m_separator(separator) {}

    std::variant<CsvTable, ImportError> run()
    {
        CsvTable table{QChar(QLatin1Char(m_separator)), {}};
        qsizetype i = 0;
        const qsizetype size = m_text.size();
        while (i < size) {
            const char c = m_text[i];
            if (m_fieldStart && c == '"') {
                // The line number moves on inside a quoted field, so the opening line is kept for
                // the message about a missing closing quote.
                const qsizetype openedOn = m_line;
                ++i;
                bool closed = false;
                while (i < size) {
                    const char q = m_text[i];
                    if (q == '"') {
                        if (i + 1 < size && m_text[i + 1] == '"') {
                            m_field.append('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (q == '\r' && i + 1 < size && m_text[i + 1] == '\n') {
                        ++i;
                        continue; // the LF that follows is kept
                    }
                    // A lone CR counts as a line break as well and is stored as LF.
                    if (q == '\n' || q == '\r') {
                        ++m_line;
                        m_field.append('\n');
                        ++i;
                        continue;
                    }
                    m_field.append(q);
                    ++i;
                }
                if (!closed)
                    return failure("csv_unterminated_quote",
                                   QStringLiteral("a quoted field is never closed") + atLine(openedOn));
                if (m_field.size() > kMaxFieldBytes)
                    return fieldTooLong();
                m_fieldStart = false;
                // `"a"b` is refused here. The separator or line end itself is left in place for
                // the next pass of the outer loop, which ends the field.
                if (i < size && m_text[i] != m_separator && m_text[i] != '\r' && m_text[i] != '\n')
                    return failure("csv_bad_quote", QStringLiteral("text follows a closing quote") + atLine(m_line));
                continue;
            }
            if (c == m_separator) {
                if (std::optional<ImportError> error = endField())
                    return *error;
                ++i;
                continue;
            }
            if (c == '\r' || c == '\n') {
                // CRLF is one line end. Taken as two, it would count an extra line.
                i += (c == '\r' && i + 1 < size && m_text[i + 1] == '\n') ? 2 : 1;
                if (std::optional<ImportError> error = endRow(table))
                    return *error;
                ++m_line;
                continue;
            }
            m_field.append(c);
            m_fieldStart = false;
            if (m_field.size() > kMaxFieldBytes)
                return fieldTooLong();
            ++i;
        }
        // Ends a last row that has no line end after it. `a,` at the end of the file gives two
        // fields, the second empty, while a file that ends in a line break adds no row here.
        if (!m_fieldStart || !m_row.isEmpty() || !m_field.isEmpty()) {
            if (std::optional<ImportError> error = endRow(table))
                return *error;
        }
        if (table.rows.isEmpty())
            return failure("csv_empty", QStringLiteral("the file holds no header row"));
        return table;
    }

private:
    ImportError fieldTooLong() const
    {
        return failure("csv_field_too_long",
                       QStringLiteral("a field is longer than %1 bytes").arg(kMaxFieldBytes) + atLine(m_line));
    }

    std::optional<ImportError> endField()
    {
        if (m_row.size() >= kMaxFields)
            return failure("csv_too_many_fields",
                           QStringLiteral("a row has more than %1 fields").arg(kMaxFields) + atLine(m_line));
        // Every separator, quote and line end is ASCII, so each field of a well-formed file is well-formed too.
        m_row.append(QString::fromUtf8(m_field));
        m_field.clear();
        m_fieldStart = true;
        return std::nullopt;
    }

    std::optional<ImportError> endRow(CsvTable& table)
    {
        // Must be worked out before endField(), which adds a field and sets the start flag again.
        // A line holding just `""` is not blank, because its quotes cleared the flag, so it gives
        // a row with one empty field.
        const bool blankLine = m_row.isEmpty() && m_field.isEmpty() && m_fieldStart;
        if (std::optional<ImportError> error = endField())
            return error;
        if (!blankLine) {
            if (table.rows.size() >= kMaxRows)
                return failure("csv_too_many_rows", QStringLiteral("the file has more than %1 rows").arg(kMaxRows));
            table.rows.append(std::move(m_row));
        }
        // Drops the empty field a blank line produced, and gives the moved-from list a known state
        // for the next row.
        m_row = QStringList();
        return std::nullopt;
    }

    QByteArrayView m_text;
    char m_separator;
    QByteArray m_field;
    QStringList m_row;
    // True until the field has taken a byte or a quoted part; a quote opens a quoted field only
    // while this holds.
    bool m_fieldStart = true;
    qsizetype m_line = 1;
};

} // namespace

std::variant<CsvTable, ImportError> readCsv(QByteArrayView file)
{
    if (file.size() > kMaxFileBytes)
        return failure("file_too_large", QStringLiteral("the file is larger than %1 MiB").arg(kMaxFileBytes >> 20));
    if (!crypto::isWellFormedUtf8(file))
        return failure("file_not_utf8", QStringLiteral("the file is not UTF-8 text"));
    // Left in place, the mark would become part of the first header cell, and a quote after it
    // would no longer stand at the start of a field.
    if (file.startsWith("\xEF\xBB\xBF"))
        file = file.sliced(3);
    return Parser(file, detectSeparator(file)).run();
}

} // namespace tamrel::exchange::csv
