#pragma once

#include <QByteArray>
#include <QString>

#include <variant>

namespace tamrel::cli {

// The certificates of a --ca-file, read once: a regular file of at most `maxBytes` that holds at least one
// PEM certificate. Anything else is refused with the reason, without blocking on a FIFO or reading a device.
struct CaFileError
{
    QString reason;
};
inline constexpr qint64 kMaxCaFileBytes = 1024 * 1024;
std::variant<QByteArray, CaFileError> readCaFile(const QString& path);

} // namespace tamrel::cli
