#pragma once

#include "exchange/ImportError.h"

#include <QByteArray>
#include <QString>

#include <variant>

namespace tamrel::exchange {

// The largest file any reader takes.
qint64 maxImportFileBytes();

// The bytes of the file at `path`, refused before it is read in full when it is larger than `maxBytes` (by
// default what any reader takes): "file_unreadable" with the system's reason, or "file_too_large". Blocking
// (one file read).
std::variant<QByteArray, ImportError> readImportFile(const QString& path, qint64 maxBytes = maxImportFileBytes());

} // namespace tamrel::exchange
