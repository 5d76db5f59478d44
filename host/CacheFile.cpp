#include "host/CacheFile.h"

#include "host/AppConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamrel::host {
namespace {

const QString kCacheName = QStringLiteral("vault-cache.json");
const QString kTemporaryName = QStringLiteral("vault-cache.tmp");

QString systemError(const QString& what, const QString& path, int code)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, qt_error_string(code));
}

// Closes a descriptor on every path out of a function.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now, reporting the result (a delayed write error may only show here).
    int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// Removes `path`; a file that is not there counts as removed.
QString removeIfPresent(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return {};
    return systemError(QStringLiteral("cannot remove"), path, errno);
}

} // namespace

CacheFile::CacheFile(QString folder) : m_folder(std::move(folder)) {}

void CacheFile::registerCommands(HostCommands& commands)
{
    commands.addSync(QStringLiteral("cache_read"), {}, [this](const QJsonObject&) { return read(); });
    commands.addSync(
        QStringLiteral("cache_write"), {{QStringLiteral("value"), HostCommands::ArgumentType::Text}},
        [this](const QJsonObject& arguments) { return write(arguments.value(QStringLiteral("value")).toString()); });
    commands.addSync(QStringLiteral("cache_delete"), {}, [this](const QJsonObject&) { return remove(); });
}

QString CacheFile::folder() const
{
    if (!m_folder.isEmpty())
        return m_folder;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : QDir(base).filePath(AppConfig::identifier());
}

QString CacheFile::preparedFolder(QString& error) const
{
    const QString path = folder();
    if (path.isEmpty()) {
        error = QStringLiteral("cannot resolve the application-data folder");
        return {};
    }
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        error = QStringLiteral("cannot create the folder %1").arg(info.absolutePath());
        return {};
    }
    // Only our own folder is made private; a Linux home may be readable by others, unlike a macOS one.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
        error = systemError(QStringLiteral("cannot create the folder"), path, errno);
        return {};
    }
    return path;
}

CommandResult CacheFile::read() const
{
    QString error;
    const QString dir = preparedFolder(error);
    if (dir.isEmpty())
        return CommandResult::failure(error);
    const QString path = QDir(dir).filePath(kCacheName);
    const QByteArray nativePath = QFile::encodeName(path);

    struct stat status = {};
    if (::stat(nativePath.constData(), &status) != 0) {
        if (errno == ENOENT)
            return CommandResult::success();
        return CommandResult::failure(systemError(QStringLiteral("cannot inspect"), path, errno));
    }
    // An oversized file reads as no copy and stays where it is.
    if (status.st_size > maxBytes)
        return CommandResult::success();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return CommandResult::failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // Read at most one byte past the limit, in case the file grew since stat().
    const QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return CommandResult::failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    if (bytes.size() > maxBytes)
        return CommandResult::success();

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return CommandResult::failure(QStringLiteral("cannot read %1: stream did not contain valid UTF-8").arg(path));
    return CommandResult::success(text);
}

CommandResult CacheFile::write(const QString& value) const
{
    const QByteArray bytes = value.toUtf8();
    if (bytes.size() > maxBytes)
        return CommandResult::failure(QStringLiteral("value too large"));

    QString error;
    const QString dir = preparedFolder(error);
    if (dir.isEmpty())
        return CommandResult::failure(error);
    const QString temporaryPath = QDir(dir).filePath(kTemporaryName);
    const QString cachePath = QDir(dir).filePath(kCacheName);
    const QByteArray nativeTemporary = QFile::encodeName(temporaryPath);

    Descriptor fd(::open(nativeTemporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return CommandResult::failure(systemError(QStringLiteral("cannot write"), temporaryPath, errno));
    // A stale temporary file may carry a wider mode from elsewhere; the vault copy is ours alone.
    if (::fchmod(fd.get(), 0600) != 0 || !writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0)
        return CommandResult::failure(systemError(QStringLiteral("cannot write"), temporaryPath, errno));
    if (fd.close() != 0)
        return CommandResult::failure(systemError(QStringLiteral("cannot write"), temporaryPath, errno));

    if (::rename(nativeTemporary.constData(), QFile::encodeName(cachePath).constData()) != 0)
        return CommandResult::failure(
            systemError(QStringLiteral("cannot replace %1 with").arg(cachePath), temporaryPath, errno));

    // Makes the rename itself durable; the text is already safe, so a failure here is not the caller's.
    Descriptor directory(::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        ::fsync(directory.get());
    return CommandResult::success();
}

CommandResult CacheFile::remove() const
{
    QString error;
    const QString dir = preparedFolder(error);
    if (dir.isEmpty())
        return CommandResult::failure(error);
    // The temporary file first: when it cannot go, the cache file stays too.
    if (const QString failed = removeIfPresent(QDir(dir).filePath(kTemporaryName)); !failed.isEmpty())
        return CommandResult::failure(failed);
    if (const QString failed = removeIfPresent(QDir(dir).filePath(kCacheName)); !failed.isEmpty())
        return CommandResult::failure(failed);
    return CommandResult::success();
}

} // namespace tamrel::host
