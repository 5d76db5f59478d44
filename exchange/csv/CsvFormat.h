#pragma once

#include "exchange/ImportError.h"
#include "exchange/ImportSource.h"
#include "exchange/csv/CsvReader.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <variant>

namespace tamrel::exchange::csv {

// Which column fills which item field: pairs of a record field and a header cell.
struct ColumnMapping
{
    QList<QPair<QString, QString>> pairs;
};

// The fields a mapping may name, in the order a help text lists them.
const QStringList& mappableFields();

// `name=Title,username=Login,…`: each key a mappable field at most once, each column a non-empty header
// cell; `name` must be there. Spaces around keys and columns are ignored. Pure.
std::variant<ColumnMapping, ImportError> parseColumnMapping(const QString& text);

// The entries of a table, its format told by the header (cells compared trimmed, in any letter case): the
// Chromium family's `name,url,username,password[,note]`; Firefox's `url,username,password,httpRealm,…`
// (named after the address's host); KeePassXC's `Group,Title,Username,Password,URL,Notes,…` (the first group
// below the root becomes the section); this system's own CSV export. `mapping` is used instead of the header
// when given, and is needed for any other header. A mapping naming a card field (number, expiry, cvv) reads
// cards, one naming iban or swift reads bank accounts. A row whose field count differs from the header's is
// refused ("columns"); an otpauth:// URI in a TOTP column gives its secret. Pure.
std::variant<ImportSource, ImportError> entriesFromCsv(const CsvTable& table,
                                                       const std::optional<ColumnMapping>& mapping = std::nullopt);

// The secret an authenticator reads from `text`: the `secret` of an otpauth:// URI whose algorithm, digits and
// period are the defaults (SHA1, 6, 30), since only the secret is then needed; any other text unchanged. Pure.
QString totpSecretFrom(const QString& text);

// The columns this system's CSV export writes, in order.
const QStringList& tamrelCsvColumns();

} // namespace tamrel::exchange::csv
