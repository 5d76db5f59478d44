/*
 * Reads an import file into memory under a size limit and reports failures as values.
 */
#include "exchange/ImportFile.h"

#include "exchange/TamrelExport.h"

#include <QFile>

namespace tamrel::exchange {
namespace {

// No reader takes more.
constexpr qint64 kMaxImportFileBytes = kMaxTamrelExportBytes;

ImportError tooLarge(const QString& path, qint64 maxBytes)
{
    // The shift turns bytes into whole MiB, rounded down: 67108864 bytes read as 64.
    return ImportError{QStringLiteral("file_too_large"),
                       QStringLiteral("%1 is larger than %2 MiB").arg(path).arg(maxBytes >> 20)};
}

} // namespace

qint64 maxImportFileBytes()
{
    return kMaxImportFileBytes;
}

std::variant<QByteArray, ImportError> readImportFile(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ImportError{QStringLiteral("file_unreadable"), QStringLiteral("%1: %2").arg(path, file.errorString())};
    if (file.size() > maxBytes)
        return tooLarge(path, maxBytes);
    // One byte beyond the limit is enough to notice a file that grew after the size check or
    // reports no real size, such as a pipe.
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        return tooLarge(path, maxBytes);
    return bytes;
}

} // namespace tamrel::exchange
