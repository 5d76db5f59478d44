#pragma once

#include "exchange/ImportError.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tamrel::exchange {

// Writes `content` to `path` readable by the owner only: through a temporary file whose permissions are set
// to 0600 before any byte is written, renamed over `path` once complete, so that no reader ever sees a part
// of the file nor a moment where others may read it. "write_failed" with the system's reason otherwise.
std::optional<ImportError> writePrivateFile(const QString& path, QByteArrayView content);

} // namespace tamrel::exchange
