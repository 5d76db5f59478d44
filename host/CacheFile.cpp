#include "host/CacheFile.h"

#include "host/AppConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamrel::host {
namespace {

const QString kCacheName = QStringLiteral("vault-cache.json");
// Temporaries are "vault-cache.<random>.tmp"; the fixed "vault-cache.tmp" of older versions is swept too.
constexpr char kTemporaryPrefix[] = "vault-cache.";
constexpr char kTemporarySuffix[] = ".tmp";
constexpr char kFixedTemporaryName[] = "vault-cache.tmp";
constexpr int kTemporaryAttempts = 16;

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

bool isTemporaryName(const QByteArray& name)
{
    return name == kFixedTemporaryName ||
           (name.startsWith(kTemporaryPrefix) && name.endsWith(kTemporarySuffix) &&
            name.size() > qsizetype(sizeof(kTemporaryPrefix) + sizeof(kTemporarySuffix) - 2));
}

// The folder's entries that are temporaries, or nullopt with errno set when the folder cannot be listed.
std::optional<QList<QByteArray>> temporaryNames(int folder)
{
    // fdopendir takes its descriptor over, so it gets a copy of the caller's.
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return std::nullopt;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        ::close(copy);
        return std::nullopt;
    }
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (isTemporaryName(name))
            names.append(name);
    }
    ::closedir(listing);
    return names;
}

// Takes the folder's advisory lock for the life of `folder`'s descriptor; the lock belongs to this open
// file description, so separate CacheFile calls exclude each other even inside one process.
bool lockExclusively(int folder)
{
    while (::flock(folder, LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Creates a new temporary file of our own in `folder`: O_EXCL and O_NOFOLLOW refuse whatever is already
// there, a planted link included. Fills `name`; -1 with errno set on failure.
int createTemporary(int folder, QByteArray& name)
{
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        name = kTemporaryPrefix +
               QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0') +
               kTemporarySuffix;
        const int fd = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Whether the copy in `folder` is a regular file whose content is exactly `bytes`. Any doubt answers false,
// which only costs a write.
bool holdsExactly(int folder, const QByteArray& bytes)
{
    Descriptor fd(
        ::openat(folder, QFile::encodeName(kCacheName).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status = {};
    // A file of another mode or owner is rewritten, which makes it ours and private again.
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        (status.st_mode & 07777) != 0600 || status.st_uid != ::geteuid() || status.st_size != bytes.size())
        return false;
    constexpr qsizetype chunk = 1 << 20;
    QByteArray buffer(std::min(chunk, bytes.size()), Qt::Uninitialized);
    qsizetype compared = 0;
    while (compared < bytes.size()) {
        const ssize_t got = ::read(fd.get(), buffer.data(), size_t(std::min(chunk, bytes.size() - compared)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || std::memcmp(buffer.constData(), bytes.constData() + compared, size_t(got)) != 0)
            return false;
        compared += got;
    }
    // The file must also end here: it may have grown since fstat().
    char more = 0;
    return ::read(fd.get(), &more, 1) == 0;
}

// The length of `bytes` without a UTF-8 sequence that its end cuts short; the rest is left for the check.
qsizetype wholeCharactersIn(QByteArrayView bytes)
{
    qsizetype lead = bytes.size();
    // A sequence is at most four bytes: its lead byte is among the last four.
    while (lead > 0 && bytes.size() - lead < 4) {
        --lead;
        const auto byte = static_cast<unsigned char>(bytes[lead]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte
        const qsizetype length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        return lead + length > bytes.size() ? lead : bytes.size();
    }
    return bytes.size();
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
    commands.addSyncBytes(QStringLiteral("cache_read"), {},
                          [this](const QJsonObject&, const QByteArray&) { return readBytes(); });
    commands.addSyncBytes(QStringLiteral("cache_write"), {},
                          [this](const QJsonObject&, const QByteArray& payload) { return writeBytes(payload); });
    commands.addSyncBytes(QStringLiteral("cache_read_start"), {},
                          [this](const QJsonObject&, const QByteArray&) { return readStart(); });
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
    CommandResult result = readBytes();
    if (!result.ok || !result.bytes)
        return result;
    return CommandResult::success(QString::fromUtf8(*result.bytes));
}

CommandResult CacheFile::readBytes() const
{
    // At most one byte past the limit, in case the file grew since it was measured.
    return readUpTo(maxBytes + 1, true);
}

CommandResult CacheFile::readStart() const
{
    return readUpTo(startBytes, false);
}

CommandResult CacheFile::readUpTo(qint64 limit, bool whole) const
{
    QString error;
    const QString dir = preparedFolder(error);
    if (dir.isEmpty())
        return CommandResult::failure(error);
    const QString path = QDir(dir).filePath(kCacheName);
    const QString notRegular = QStringLiteral("cannot read %1: not a regular file").arg(path);

    // O_NONBLOCK: opening a FIFO planted at the copy would otherwise wait for a writer forever.
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            return CommandResult::success();
        if (errno == ELOOP || errno == ENXIO)
            return CommandResult::failure(notRegular);
        return CommandResult::failure(systemError(QStringLiteral("cannot read"), path, errno));
    }
    struct stat status = {};
    if (::fstat(fd.get(), &status) != 0)
        return CommandResult::failure(systemError(QStringLiteral("cannot inspect"), path, errno));
    if (!S_ISREG(status.st_mode))
        return CommandResult::failure(notRegular);
    // An oversized file reads as no copy and stays where it is.
    if (status.st_size > maxBytes)
        return CommandResult::successBytes(std::nullopt);

    QFile file;
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return CommandResult::failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // Sized by the file rather than the limit; a file that grew since it was measured is read on.
    QByteArray bytes = file.read(std::min<qint64>(limit, qint64(status.st_size) + 1));
    if (whole && bytes.size() > status.st_size && file.error() == QFileDevice::NoError)
        bytes += file.read(limit - bytes.size());
    if (file.error() != QFileDevice::NoError)
        return CommandResult::failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    if (whole && bytes.size() > maxBytes)
        return CommandResult::successBytes(std::nullopt);
    if (!whole && bytes.size() == limit)
        bytes.truncate(wholeCharactersIn(bytes));
    if (!QByteArrayView(bytes).isValidUtf8())
        return CommandResult::failure(QStringLiteral("cannot read %1: stream did not contain valid UTF-8").arg(path));
    return CommandResult::successBytes(bytes);
}

CommandResult CacheFile::write(const QString& value) const
{
    return writeBytes(value.toUtf8());
}

CommandResult CacheFile::writeBytes(const QByteArray& bytes) const
{
    if (bytes.size() > maxBytes)
        return CommandResult::failure(QStringLiteral("value too large"));

    QString error;
    const QString dir = preparedFolder(error);
    if (dir.isEmpty())
        return CommandResult::failure(error);
    const QString cachePath = QDir(dir).filePath(kCacheName);

    Descriptor folder(::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return CommandResult::failure(systemError(QStringLiteral("cannot open the folder"), dir, errno));
    // A folder made by hand or by an older version may be open to others.
    if (::fchmod(folder.get(), 0700) != 0)
        return CommandResult::failure(systemError(QStringLiteral("cannot make private"), dir, errno));
    if (!lockExclusively(folder.get()))
        return CommandResult::failure(systemError(QStringLiteral("cannot lock"), dir, errno));

    // Every writer holds the lock while its temporary exists, so any found now was left by a crash.
    if (const std::optional<QList<QByteArray>> stale = temporaryNames(folder.get())) {
        for (const QByteArray& name : *stale)
            ::unlinkat(folder.get(), name.constData(), 0);
    }
    // Most writes follow an unlock or a sync that changed nothing: the disk need not hear of them.
    if (holdsExactly(folder.get(), bytes))
        return CommandResult::success();

    QByteArray temporaryName;
    Descriptor fd(createTemporary(folder.get(), temporaryName));
    const QString temporaryPath = QDir(dir).filePath(QFile::decodeName(temporaryName));
    if (fd.get() < 0)
        return CommandResult::failure(systemError(QStringLiteral("cannot write"), temporaryPath, errno));
    // A failed write leaves nothing behind: unique names would otherwise pile up.
    const auto failWith = [&](const QString& what) {
        const int code = errno;
        ::unlinkat(folder.get(), temporaryName.constData(), 0);
        return CommandResult::failure(systemError(what, temporaryPath, code));
    };
    // The mode is set explicitly: the process's umask could have taken the owner's write right away.
    if (::fchmod(fd.get(), 0600) != 0 || !writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0)
        return failWith(QStringLiteral("cannot write"));
    if (fd.close() != 0)
        return failWith(QStringLiteral("cannot write"));
    if (::renameat(folder.get(), temporaryName.constData(), folder.get(), QFile::encodeName(kCacheName).constData()) !=
        0)
        return failWith(QStringLiteral("cannot replace %1 with").arg(cachePath));

    // Makes the rename itself durable; the text is already safe, so a failure here is not the caller's.
    ::fsync(folder.get());
    return CommandResult::success();
}

CommandResult CacheFile::remove() const
{
    QString error;
    const QString dir = preparedFolder(error);
    if (dir.isEmpty())
        return CommandResult::failure(error);
    Descriptor folder(::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return CommandResult::failure(systemError(QStringLiteral("cannot open the folder"), dir, errno));
    // Under the lock, so that a writer in flight is not robbed of its temporary.
    if (!lockExclusively(folder.get()))
        return CommandResult::failure(systemError(QStringLiteral("cannot lock"), dir, errno));

    const std::optional<QList<QByteArray>> temporaries = temporaryNames(folder.get());
    if (!temporaries)
        return CommandResult::failure(systemError(QStringLiteral("cannot list"), dir, errno));
    // The temporary files first: when one cannot go, the cache file stays too.
    QList<QByteArray> names = *temporaries;
    names.append(QFile::encodeName(kCacheName));
    for (const QByteArray& name : std::as_const(names)) {
        if (::unlinkat(folder.get(), name.constData(), 0) != 0 && errno != ENOENT)
            return CommandResult::failure(
                systemError(QStringLiteral("cannot remove"), QDir(dir).filePath(QFile::decodeName(name)), errno));
    }
    return CommandResult::success();
}

} // namespace tamrel::host
