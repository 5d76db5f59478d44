/*
 * Turns a CSV table into import entries. A Layout says which column fills which field and where
 * the kind comes from; it is made from the user's mapping or, without one, by recognising the
 * header. entriesFromCsv applies that layout row by row and either adds the entry or records a
 * refusal under the row's number. A mapping is handled in two stages: parseColumnMapping checks
 * its text alone, and mappedLayout later matches its columns against the header.
 */
#include "exchange/csv/CsvFormat.h"

#include "crypto/TextTrim.h"

#include <QHash>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace tamrel::exchange::csv {
namespace {

using Kind = ImportedEntry::Kind;

// These fields hint at the kind of a mapped file. holder and pin are absent because cards and bank
// accounts both have them. number is a weak hint that gives way to iban or swift, as mappedLayout
// shows.
const QStringList kCardFields{QStringLiteral("number"), QStringLiteral("expiry"), QStringLiteral("cvv")};
const QStringList kBankFields{QStringLiteral("iban"), QStringLiteral("swift")};

// How the cells of one format become entries.
struct Layout
{
    QString format;
    QList<QPair<QString, qsizetype>> columns; // record field, column index
    std::optional<Kind> kind;                 // nullopt: from the `kind` column
    bool nameFromHost = false;                // Firefox names nothing itself
    bool sectionIsGroupPath = false;          // KeePassXC writes "Root/Work/…"
};

// Header cells are compared in this form, so " URL " and "url" are the same column. Keys looked up
// in headerIndex must be folded too.
QString folded(const QString& cell)
{
    return crypto::trimWhiteSpace(cell).toCaseFolded();
}

// Columns by folded header cell; the first of two equal cells wins, so the walk goes backwards.
QHash<QString, qsizetype> headerIndex(const QStringList& header)
{
    QHash<QString, qsizetype> index;
    for (qsizetype i = header.size() - 1; i >= 0; --i)
        index.insert(folded(header[i]), i);
    return index;
}

// The layout when every column in `required` is there, with `fields` naming which cell fills what.
std::optional<Layout> knownLayout(const QHash<QString, qsizetype>& index, const QString& format,
                                  const QList<QPair<QString, QString>>& fields, const QStringList& required)
{
    for (const QString& cell : required) {
        if (!index.contains(cell.toCaseFolded()))
            return std::nullopt;
    }
    Layout layout{format, {}, Kind::Login, false, false};
    // A field whose column is not in `required` is optional: KeePassXC's TOTP and Chromium's note
    // are used when present and passed over when not.
    for (const auto& [field, cell] : fields) {
        const auto found = index.constFind(cell.toCaseFolded());
        if (found != index.cend())
            layout.columns.append({field, *found});
    }
    return layout;
}

// The program's own format has to be tried first: its full header also contains name, url,
// username and password, which is enough to match Chromium. An unrecognised header gives nullopt.
std::optional<Layout> detectLayout(const QStringList& header)
{
    const QHash<QString, qsizetype> index = headerIndex(header);
    const auto s = [](const char* text) {
        return QString::fromLatin1(text);
    };

    // Both calls return the same static list, so the two iterators belong to one container.
    const QSet<QString> own(tamrelCsvColumns().cbegin(), tamrelCsvColumns().cend());
    bool allOwn = index.contains(s("kind")) && index.contains(s("name"));
    // One foreign column rules the own format out. This comparison is case-sensitive, unlike the
    // index, so "Kind" does not pass; the exact search for the kind column in entriesFromCsv
    // relies on that.
    for (const QString& cell : header)
        allOwn = allOwn && own.contains(crypto::trimWhiteSpace(cell));
    if (allOwn) {
        // The kind stays unset because this format states it row by row.
        Layout layout{s("csv-tamrel"), {}, std::nullopt, false, false};
        for (const QString& field : tamrelCsvColumns()) {
            if (index.contains(field.toCaseFolded()))
                layout.columns.append({field, index.value(field.toCaseFolded())});
        }
        return layout;
    }
    if (std::optional<Layout> keepass =
            knownLayout(index, s("csv-keepassxc"),
                        {{s("section"), s("Group")},
                         {s("name"), s("Title")},
                         {s("username"), s("Username")},
                         {s("password"), s("Password")},
                         {s("url"), s("URL")},
                         {s("notes"), s("Notes")},
                         {s("totpSecret"), s("TOTP")}},
                        {s("Group"), s("Title"), s("Username"), s("Password"), s("URL"), s("Notes")})) {
        keepass->sectionIsGroupPath = true;
        return keepass;
    }
    // One of these marker columns is enough. Without them a plain url, username, password header
    // falls through to Chromium and is not recognised there either, as it has no name column.
    if (index.contains(s("guid")) || index.contains(s("httprealm")) || index.contains(s("formactionorigin"))) {
        if (std::optional<Layout> firefox =
                knownLayout(index, s("csv-firefox"),
                            {{s("url"), s("url")}, {s("username"), s("username")}, {s("password"), s("password")}},
                            {s("url"), s("username"), s("password")})) {
            firefox->nameFromHost = true;
            return firefox;
        }
    }
    return knownLayout(index, s("csv-chromium"),
                       {{s("name"), s("name")},
                        {s("url"), s("url")},
                        {s("username"), s("username")},
                        {s("password"), s("password")},
                        {s("notes"), s("note")}},
                       {s("name"), s("url"), s("username"), s("password")});
}

std::variant<Layout, ImportError> mappedLayout(const QStringList& header, const ColumnMapping& mapping)
{
    const QHash<QString, qsizetype> index = headerIndex(header);
    Layout layout{QStringLiteral("csv-mapped"), {}, Kind::Login, false, false};
    bool card = false;
    bool bank = false;
    for (const auto& [field, cell] : mapping.pairs) {
        // The user's spelling is folded like the header, so name=title finds a column headed
        // "Title". Two fields may draw on the same column.
        const auto found = index.constFind(folded(cell));
        if (found == index.cend())
            return ImportError{QStringLiteral("map_unknown_column"),
                               QStringLiteral("the header has no column \"%1\"").arg(cell)};
        layout.columns.append({field, *found});
        card = card || kCardFields.contains(field);
        bank = bank || kBankFields.contains(field);
    }
    // number is left out on purpose of the clash test, since a bank mapping may carry it. Mapping
    // iban and number gives a bank entry with number among its extra fields, while iban and cvv
    // together are refused.
    const bool cardOnly = std::any_of(mapping.pairs.cbegin(), mapping.pairs.cend(), [](const auto& pair) {
        return pair.first == QStringLiteral("expiry") || pair.first == QStringLiteral("cvv");
    });
    if (bank && cardOnly)
        return ImportError{QStringLiteral("map_mixed_kinds"),
                           QStringLiteral("the mapping names both card fields (expiry, cvv) and bank fields (iban, "
                                          "swift)")};
    // Bank is asked first because number also sets `card`; the other order would turn iban with
    // number into a card.
    layout.kind = bank ? Kind::Bank : card ? Kind::Card : Kind::Login;
    return layout;
}

std::optional<Kind> kindFromWord(const QString& word)
{
    // An empty cell means a login. Words are matched in lower case only, so "Card" gives nullopt
    // and the caller refuses the row.
    const QString w = crypto::trimWhiteSpace(word);
    if (w.isEmpty() || w == QStringLiteral("login"))
        return Kind::Login;
    if (w == QStringLiteral("card"))
        return Kind::Card;
    if (w == QStringLiteral("bank"))
        return Kind::Bank;
    return std::nullopt;
}

// Values go in as they stand, so a password keeps its outer blanks; section is trimmed and
// totpSecret may be unpacked from a URI. kind is dropped here because the row loop reads that cell
// itself, and other non-empty fields become extra fields.
void setField(ImportedEntry& entry, const QString& field, const QString& value)
{
    if (field == QStringLiteral("name"))
        entry.name = value;
    else if (field == QStringLiteral("username"))
        entry.username = value;
    else if (field == QStringLiteral("password"))
        entry.password = value;
    else if (field == QStringLiteral("url"))
        entry.url = value;
    else if (field == QStringLiteral("notes"))
        entry.notes = value;
    else if (field == QStringLiteral("totpSecret"))
        entry.totpSecret = totpSecretFrom(value);
    else if (field == QStringLiteral("section"))
        entry.section = crypto::trimWhiteSpace(value);
    else if (field != QStringLiteral("kind") && !value.isEmpty())
        entry.extraFields.append({field, value});
}

QString firstGroupBelowRoot(const QString& path)
{
    // "Root/Work/Mail" splits into three parts and gives "Work"; deeper groups are dropped. "Root"
    // alone has one part and gives no section.
    const QStringList parts = path.split(u'/');
    return parts.size() >= 2 ? crypto::trimWhiteSpace(parts[1]) : QString();
}

QString nameFromAddress(const QString& url)
{
    // Text without a scheme parses as a path and has no host, so the trimmed text itself becomes
    // the name.
    const QString host = QUrl(crypto::trimWhiteSpace(url)).host();
    return host.isEmpty() ? crypto::trimWhiteSpace(url) : host;
}

} // namespace

// kind is not offered, because mappedLayout works it out from the fields that are mapped. The
// order here is the order shown in the error message for an unknown field.
const QStringList& mappableFields()
{
    static const QStringList fields{
        QStringLiteral("name"),     QStringLiteral("username"),   QStringLiteral("password"), QStringLiteral("url"),
        QStringLiteral("notes"),    QStringLiteral("totpSecret"), QStringLiteral("section"),  QStringLiteral("holder"),
        QStringLiteral("number"),   QStringLiteral("expiry"),     QStringLiteral("cvv"),      QStringLiteral("pin"),
        QStringLiteral("bankName"), QStringLiteral("iban"),       QStringLiteral("swift")};
    return fields;
}

// detectLayout accepts the own format only if the header stays within this list, so a column added
// to such files has to be added here as well.
const QStringList& tamrelCsvColumns()
{
    static const QStringList columns{
        QStringLiteral("name"),     QStringLiteral("kind"),       QStringLiteral("section"),
        QStringLiteral("username"), QStringLiteral("password"),   QStringLiteral("url"),
        QStringLiteral("notes"),    QStringLiteral("totpSecret"), QStringLiteral("holder"),
        QStringLiteral("number"),   QStringLiteral("expiry"),     QStringLiteral("cvv"),
        QStringLiteral("pin"),      QStringLiteral("bankName"),   QStringLiteral("iban"),
        QStringLiteral("swift"),    QStringLiteral("favorite"),   QStringLiteral("importance"),
        QStringLiteral("icon"),     QStringLiteral("category")};
    return columns;
}

std::variant<ColumnMapping, ImportError> parseColumnMapping(const QString& text)
{
    ColumnMapping mapping;
    QSet<QString> seen;
    // Commas split first, then the first equals sign, so a column name may contain "=" but not a
    // comma: url=a=b maps url to "a=b". Empty text or a trailing comma leaves an empty part, which
    // is refused as map_invalid.
    for (const QString& part : text.split(u',')) {
        const qsizetype equals = part.indexOf(u'=');
        // Without an equals sign the index is -1 and left() returns the whole part; the next check
        // returns before that key is used.
        const QString key = crypto::trimWhiteSpace(part.left(equals));
        const QString column = equals < 0 ? QString() : crypto::trimWhiteSpace(part.mid(equals + 1));
        if (equals < 0 || column.isEmpty())
            return ImportError{QStringLiteral("map_invalid"),
                               QStringLiteral("--map takes FIELD=COLUMN pairs separated by commas")};
        if (!mappableFields().contains(key))
            return ImportError{QStringLiteral("map_unknown_field"),
                               QStringLiteral("--map names no item field \"%1\"; fields: %2")
                                   .arg(key, mappableFields().join(QStringLiteral(", ")))};
        if (seen.contains(key))
            return ImportError{QStringLiteral("map_invalid"), QStringLiteral("--map names %1 twice").arg(key)};
        seen.insert(key);
        mapping.pairs.append({key, column});
    }
    // A mapped layout does not derive names from the address, so the name has to come from a
    // column.
    if (!seen.contains(QStringLiteral("name")))
        return ImportError{QStringLiteral("map_needs_name"), QStringLiteral("--map must say which column is the name")};
    return mapping;
}

QString totpSecretFrom(const QString& text)
{
    const QString trimmed = crypto::trimWhiteSpace(text);
    // Text that is not such a URI is returned untouched, outer blanks included.
    if (!trimmed.startsWith(QStringLiteral("otpauth://"), Qt::CaseInsensitive))
        return text;
    const QUrlQuery query(QUrl(trimmed).query(QUrl::FullyDecoded));
    const QString secret = query.queryItemValue(QStringLiteral("secret"), QUrl::FullyDecoded);
    // An absent parameter counts as the default. A URI with digits=6 or no digits at all can
    // shrink to its secret, while digits=8 keeps it whole, because the bare secret would then
    // produce wrong codes.
    const auto isDefault = [&query](const char* key, const char* value) {
        const QString given = query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
        return given.isEmpty() || given.compare(QString::fromLatin1(value), Qt::CaseInsensitive) == 0;
    };
    // Codes of other settings need the whole URI, which the item keeps as it is.
    if (secret.isEmpty() || !isDefault("algorithm", "SHA1") || !isDefault("digits", "6") || !isDefault("period", "30"))
        return trimmed;
    return secret;
}

std::variant<ImportSource, ImportError> entriesFromCsv(const CsvTable& table,
                                                       const std::optional<ColumnMapping>& mapping)
{
    // The table must hold at least the header row, since first() may not be called on an empty
    // list.
    const QStringList& header = table.rows.first();
    Layout layout;
    // A given mapping wins even where the header would have been recognised, and its errors are
    // returned without falling back to detection.
    if (mapping) {
        std::variant<Layout, ImportError> mapped = mappedLayout(header, *mapping);
        if (const ImportError* error = std::get_if<ImportError>(&mapped))
            return *error;
        layout = std::get<Layout>(std::move(mapped));
    } else if (std::optional<Layout> detected = detectLayout(header)) {
        layout = *detected;
    } else {
        return ImportError{QStringLiteral("csv_unknown_columns"),
                           QStringLiteral("the columns are of no known export; say which is which with --map "
                                          "name=COLUMN,username=COLUMN,…")};
    }
    // The index is read only when the layout has no fixed kind, so -1 is not used for the other
    // formats.
    qsizetype kindColumn = -1;
    if (!layout.kind) {
        for (qsizetype i = 0; i < header.size(); ++i) {
            if (crypto::trimWhiteSpace(header[i]) == QStringLiteral("kind"))
                kindColumn = i;
        }
    }

    ImportSource source;
    source.format = layout.format;
    // Row 0 is the header, so the table index doubles as the number reported for a row, and the
    // first data row is 1.
    for (qsizetype row = 1; row < table.rows.size(); ++row) {
        const QStringList& cells = table.rows[row];
        ImportedEntry entry;
        // Fields are filled before the width check so that a refusal can show the name. value()
        // returns an empty string past the end: with five header cells and three in the row,
        // column 4 reads as empty and the row is then refused.
        for (const auto& [field, column] : std::as_const(layout.columns))
            setField(entry, field, cells.value(column));
        if (cells.size() != header.size()) {
            source.refusals.append({row, entry.name, QStringLiteral("columns"), {}});
            continue;
        }
        // The section holds the whole group path up to this point, so the cut has to come after
        // the fields are set.
        if (layout.sectionIsGroupPath)
            entry.section = firstGroupBelowRoot(entry.section);
        if (layout.nameFromHost)
            entry.name = nameFromAddress(entry.url);
        const std::optional<Kind> kind = layout.kind ? layout.kind : kindFromWord(cells.value(kindColumn));
        if (!kind) {
            source.refusals.append({row, entry.name, QStringLiteral("kind"), {}});
            continue;
        }
        entry.kind = *kind;
        source.add(std::move(entry), row);
    }
    return source;
}

} // namespace tamrel::exchange::csv
