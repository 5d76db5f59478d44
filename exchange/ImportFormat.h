#pragma once

#include <QByteArrayView>
#include <QStringView>

#include <optional>

namespace tamrel::exchange {

enum class ImportFormat { Tamrel, Kdbx, Csv };

// "tamrel", "kdbx" or "csv"; nothing for any other word.
std::optional<ImportFormat> parseImportFormat(QStringView word);

// What `file` holds, told from its first bytes: a KeePass 2 database by its signature, this system's export
// by its JSON wrapper, else CSV (whose reader then decides). Pure.
ImportFormat detectImportFormat(QByteArrayView file);

} // namespace tamrel::exchange
