#include "cli/CaFile.h"

#include <QFile>
#include <QSslCertificate>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace tamrel::cli {
namespace {

CaFileError because(const QString& reason)
{
    return {reason};
}

} // namespace

std::variant<QByteArray, CaFileError> readCaFile(const QString& path)
{
    // Opened without blocking and checked on the open descriptor, so a FIFO or a device swapped in after a
    // check is never read.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return because(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info
    {
    };
    QByteArray pem;
    std::optional<CaFileError> error;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = because(QStringLiteral("not a regular file"));
    } else if (info.st_size > kMaxCaFileBytes) {
        error = because(QStringLiteral("larger than 1 MiB"));
    } else {
        // One byte more than allowed, to notice a file that grew after the check.
        pem.resize(kMaxCaFileBytes + 1);
        qsizetype filled = 0;
        while (filled < pem.size()) {
            const ssize_t n = ::read(fd, pem.data() + filled, size_t(pem.size() - filled));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            filled += n;
        }
        pem.truncate(filled);
        if (filled > kMaxCaFileBytes)
            error = because(QStringLiteral("larger than 1 MiB"));
        else if (const QList<QSslCertificate> found = QSslCertificate::fromData(pem, QSsl::Pem);
                 std::none_of(found.begin(), found.end(), [](const QSslCertificate& one) { return !one.isNull(); }))
            error = because(QStringLiteral("holds no PEM certificate"));
    }
    ::close(fd);
    if (error)
        return *error;
    return pem;
}

} // namespace tamrel::cli
