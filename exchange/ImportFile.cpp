#include "exchange/ImportFile.h"

#include "exchange/TamrelExport.h"

#include <QFile>

namespace tamrel::exchange {
namespace {

// No reader takes more.
constexpr qint64 kMaxImportFileBytes = kMaxTamrelExportBytes;

ImportError tooLarge(const QString& path)
{
    return ImportError{QStringLiteral("file_too_large"),
                       QStringLiteral("%1 is larger than %2 MiB").arg(path).arg(kMaxImportFileBytes >> 20)};
}

} // namespace

std::variant<QByteArray, ImportError> readImportFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ImportError{QStringLiteral("file_unreadable"), QStringLiteral("%1: %2").arg(path, file.errorString())};
    if (file.size() > kMaxImportFileBytes)
        return tooLarge(path);
    QByteArray bytes = file.read(kMaxImportFileBytes + 1);
    if (bytes.size() > kMaxImportFileBytes)
        return tooLarge(path);
    return bytes;
}

} // namespace tamrel::exchange
