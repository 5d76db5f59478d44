/*
 * Writes a file through QSaveFile, which leaves whatever stood at the path untouched until the
 * commit.
 */
#include "exchange/ExportFile.h"

#include <QSaveFile>

namespace tamrel::exchange {

std::optional<ImportError> writePrivateFile(const QString& path, QByteArrayView content)
{
    QSaveFile file(path);
    const auto failed = [&file, &path] {
        return ImportError{QStringLiteral("write_failed"), QStringLiteral("%1: %2").arg(path, file.errorString())};
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return failed();
    }
    // A short write skips the commit, and the QSaveFile then discards its temporary file as it is
    // destroyed.
    if (file.write(content.data(), content.size()) != content.size() || !file.commit())
        return failed();
    return std::nullopt;
}

} // namespace tamrel::exchange
