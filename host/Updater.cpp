/*
 * Decides whether a newer release exists and replaces the install folder with it. A manifest goes
 * through readManifest, which compares versions and yields a release; the archive and signature
 * then go to install, which verifies the bytes, unpacks them into a sibling staging folder, checks
 * the result and swaps the two folders. Failures travel as texts, an empty one meaning success,
 * and each step runs only after the one before it succeeded. The member functions share nothing
 * but the settings.
 */
#include "host/Updater.h"

#include "host/AppConfig.h"
#include "host/MinisignVerifier.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>

namespace tamrel::host {
namespace {

// ---- semantic versions ------------------------------------------------------------------------------

bool isDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool isNumber(QStringView text)
{
    // A lone "0" is a number, "01" is not. compareNumbers depends on this, since with leading
    // zeros a longer text could be the smaller number.
    return isDigits(text) && (text.size() == 1 || text.front() != u'0');
}

bool isIdentifier(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-';
    });
}

// The parts are views into the text given to parseVersion, so a Version must not outlive that
// text.
struct Version
{
    QList<QStringView> core;       // three numbers without leading zeros
    QList<QStringView> prerelease; // empty for a release
};

// Cuts the text from the back: build metadata first, then the prerelease, and what is left must be
// the core. For "v1.4.0-rc.1+b7" the build is "b7", the prerelease "rc" and "1", and the core "1",
// "4", "0".
std::optional<Version> parseVersion(QStringView text)
{
    if (text.startsWith(u'v'))
        text = text.mid(1);
    // Has to come before the search for a dash, because build metadata may itself contain one: in
    // "1.0.0+a-b" the dash starts no prerelease.
    if (const qsizetype plus = text.indexOf(u'+'); plus >= 0) {
        const QList<QStringView> build = text.mid(plus + 1).split(u'.');
        if (!std::all_of(build.begin(), build.end(), isIdentifier))
            return std::nullopt;
        text = text.left(plus);
    }
    Version version;
    if (const qsizetype dash = text.indexOf(u'-'); dash >= 0) {
        // An empty text splits into one empty part, which isIdentifier refuses. So "1.0.0-" is
        // rejected, and an empty prerelease list can only mean a release.
        version.prerelease = text.mid(dash + 1).split(u'.');
        for (QStringView identifier : version.prerelease) {
            if (!isIdentifier(identifier) || (isDigits(identifier) && !isNumber(identifier)))
                return std::nullopt;
        }
        text = text.left(dash);
    }
    version.core = text.split(u'.');
    if (version.core.size() != 3 || !std::all_of(version.core.begin(), version.core.end(), isNumber))
        return std::nullopt;
    return version;
}

// Numbers without leading zeros compare by length first, so no size limit applies.
int compareNumbers(QStringView left, QStringView right)
{
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    return left.compare(right);
}

// Compares the core, then whether there is a prerelease, then its identifiers from left to right.
// This orders 1.0.0-alpha before 1.0.0-alpha.1, that before 1.0.0-beta, and all of them before
// 1.0.0.
int versionOrder(const Version& left, const Version& right)
{
    for (qsizetype i = 0; i < 3; ++i) {
        if (const int order = compareNumbers(left.core.at(i), right.core.at(i)); order != 0)
            return order;
    }
    // At least one side is a release here, and a release ranks above its prereleases: 1.0.0
    // against 1.0.0-rc gives 1 - 0 = 1, the reverse gives -1, and two releases give 0.
    if (left.prerelease.isEmpty() || right.prerelease.isEmpty())
        return left.prerelease.isEmpty() - right.prerelease.isEmpty();
    for (qsizetype i = 0; i < std::min(left.prerelease.size(), right.prerelease.size()); ++i) {
        const QStringView a = left.prerelease.at(i);
        const QStringView b = right.prerelease.at(i);
        // Numeric identifiers compare as numbers, so "rc.9" comes before "rc.10", and they rank
        // below those with letters or hyphens. Two of the latter compare by character code, which
        // puts "RC" before "rc".
        const bool aNumeric = isDigits(a);
        const bool bNumeric = isDigits(b);
        int order = 0;
        if (aNumeric && bNumeric)
            order = compareNumbers(a, b);
        else if (aNumeric != bNumeric)
            order = aNumeric ? -1 : 1;
        else
            order = a.compare(b);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return left.prerelease.size() == right.prerelease.size()
               ? 0
               : (left.prerelease.size() < right.prerelease.size() ? -1 : 1);
}

// ---- archive unpacking --------------------------------------------------------------------------------

using ArchiveReader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using ArchiveWriter = std::unique_ptr<archive, decltype(&archive_write_free)>;

QString archiveError(archive* handle)
{
    const char* text = archive_error_string(handle);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

// An archive path as a plain relative path ("." and empty parts dropped); nothing when it is absolute or
// climbs with "..".
std::optional<QByteArray> relativePath(const char* name)
{
    if (!name || *name == '\0' || *name == '/')
        return std::nullopt;
    QByteArrayList parts;
    for (const QByteArray& part : QByteArray(name).split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..")
            return std::nullopt;
        parts.append(part);
    }
    // Joining the kept parts gives one spelling per path: "./bin//app" becomes "bin/app". For "."
    // or "./" the result is empty, which unpack treats as the root.
    return parts.join('/');
}

// A link target may climb with leading ".." no higher than the tree's root and must only descend after
// that. Descending never leaves the tree even through other links that obey the same rule, which a plain
// textual resolution of "a/../.." could not promise.
bool linkStaysInside(const QByteArray& linkPath, const char* target)
{
    if (!target || *target == '\0' || *target == '/')
        return false;
    // The link path has been normalized by relativePath, so its slashes count the folders above
    // the link. For "lib/x/a.so" the depth is 2: "../../b" ends at 0 and passes, while
    // "../../../b" would reach -1 and is refused.
    qsizetype depth = linkPath.count('/');
    bool descending = false;
    for (const QByteArray& part : QByteArray(target).split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            // Refuses ".." after a name even if the text as a whole stays inside, because that
            // name may be a link to a folder elsewhere in the tree, whose parent is a different
            // one.
            if (descending || --depth < 0)
                return false;
        } else {
            descending = true;
        }
    }
    return true;
}

// Each block is written at the offset it was read with, so gaps in a sparse file stay in place.
QString copyData(archive* in, archive* out)
{
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int status = archive_read_data_block(in, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            return {};
        // libarchive's failure codes are negative, and those below ARCHIVE_WARN mean the operation
        // failed; warnings and retries let the loop go on. ARCHIVE_EOF is positive and needs its
        // own test above.
        if (status < ARCHIVE_WARN)
            return archiveError(in);
        if (archive_write_data_block(out, block, size, offset) < ARCHIVE_WARN)
            return archiveError(out);
    }
}

QString unpack(const QByteArray& data, const QString& root)
{
    // Canonical, because ARCHIVE_EXTRACT_SECURE_SYMLINKS checks the folders along the path, and a
    // symbolic link above root would make it refuse entries.
    const QByteArray rootPath = QFile::encodeName(QDir(root).canonicalPath()) + '/';
    ArchiveReader in(archive_read_new(), &archive_read_free);
    ArchiveWriter out(archive_write_disk_new(), &archive_write_free);
    if (!in || !out)
        return QStringLiteral("the update archive cannot be read: out of memory");
    // A release is a tar file, compressed or not; nothing else needs to be understood.
    archive_read_support_filter_gzip(in.get());
    archive_read_support_filter_xz(in.get());
    archive_read_support_filter_zstd(in.get());
    archive_read_support_format_tar(in.get());
    // The reader works on the caller's buffer without copying it, so data must stay unchanged
    // until the reader is released.
    if (archive_read_open_memory(in.get(), data.constData(), static_cast<size_t>(data.size())) != ARCHIVE_OK)
        return QStringLiteral("the update archive cannot be read: ") + archiveError(in.get());
    // No owners (suid bits are dropped with them); never write through a link already on disk.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                  ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);

    int written = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(in.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            return QStringLiteral("the update archive cannot be read: ") + archiveError(in.get());
        const char* name = archive_entry_pathname(entry);
        const std::optional<QByteArray> path = relativePath(name);
        const QString shownName = name ? QString::fromLocal8Bit(name) : QString();
        if (!path)
            return QStringLiteral("the update archive holds an unsafe path: ") + shownName;
        if (path->isEmpty())
            continue; // the tree's root itself
        if (const char* hardlink = archive_entry_hardlink(entry)) {
            const std::optional<QByteArray> target = relativePath(hardlink);
            // A hard link names another entry relative to the archive's root, not to its own
            // folder, so relativePath fits here and linkStaysInside does not.
            if (!target || target->isEmpty())
                return QStringLiteral("the update archive holds an unsafe link: ") + shownName;
            // Without the prefix the target would be looked up from the working directory of the
            // process.
            archive_entry_copy_hardlink(entry, (rootPath + *target).constData());
        } else if (archive_entry_filetype(entry) == AE_IFLNK) {
            if (!linkStaysInside(*path, archive_entry_symlink(entry)))
                return QStringLiteral("the update archive holds an unsafe link: ") + shownName;
        } else if (archive_entry_filetype(entry) != AE_IFREG && archive_entry_filetype(entry) != AE_IFDIR) {
            return QStringLiteral("the update archive holds an unsupported entry: ") + shownName;
        }
        // Group- or world-writable program files, or set-id bits, have no place in an install tree.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        archive_entry_copy_pathname(entry, (rootPath + *path).constData());
        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN)
            return QStringLiteral("the update could not be unpacked: ") + archiveError(out.get());
        if (archive_entry_size(entry) > 0) {
            if (const QString error = copyData(in.get(), out.get()); !error.isEmpty())
                return QStringLiteral("the update could not be unpacked: ") + error;
        }
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN)
            return QStringLiteral("the update could not be unpacked: ") + archiveError(out.get());
        ++written;
    }
    // Closing applies folder times and permissions that had to wait for the contents, so an error
    // here still means an incomplete tree.
    if (archive_write_close(out.get()) < ARCHIVE_WARN)
        return QStringLiteral("the update could not be unpacked: ") + archiveError(out.get());
    return written == 0 ? QStringLiteral("the update archive is empty") : QString();
}

// Reads errno, so it has to be called before anything else that may set it.
QString systemError(const QString& what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Exchanges the two folders in one step where the file system can; otherwise moves the old tree aside
// first and puts it back if the new one cannot take its place. Afterwards `staged` holds the old tree.
QString swapFolders(const QString& staged, const QString& target)
{
    const QByteArray from = QFile::encodeName(staged);
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
        return {};
    // These three codes mean that the kernel or the file system cannot exchange; only then is the
    // two-step way tried. Any other error, such as a missing permission, is final, and both
    // folders are still where they were.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return systemError(QStringLiteral("the update could not be moved into place"));
    const QByteArray aside = from + ".previous";
    if (::rename(to.constData(), aside.constData()) != 0)
        return systemError(QStringLiteral("the update could not be moved into place"));
    if (::rename(from.constData(), to.constData()) != 0) {
        // Taken before the old tree is put back, because that rename may overwrite errno.
        const QString error = systemError(QStringLiteral("the update could not be moved into place"));
        ::rename(aside.constData(), to.constData());
        return error;
    }
    // Gives the old tree the staging name so that the caller's QTemporaryDir removes it. If that
    // fails the tree is deleted here, and the update still counts as done.
    if (::rename(aside.constData(), from.constData()) != 0)
        QDir(QFile::decodeName(aside)).removeRecursively();
    return {};
}

QString replacePlaceholders(QString text, const QString& name, const QString& value)
{
    text.replace(QStringLiteral("{{%1}}").arg(name), value);
    // arg fills the lowest-numbered marker, so it replaces %1 and leaves the %7 of "%7B" and "%7D"
    // alone: "arch" gives "%7B%7Barch%7D%7D". Ignoring case also finds "%7b".
    return text.replace(QStringLiteral("%7B%7B%1%7D%7D").arg(name), value, Qt::CaseInsensitive);
}

// The new process would find this one still running and hand over to it as a second launch, so a shell
// waits for this process to end before it starts the program again.
void restartAfterExit(const QString& program)
{
    const QString script = QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$2\"");
    // The text after the script becomes $0, the process id $1 and the program $2. Passed as an
    // argument, the path is not parsed by the shell, so spaces or quotes in it do no harm.
    QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("tamrel-restart"),
                                                        QString::number(QCoreApplication::applicationPid()), program});
    QCoreApplication::exit(0);
}

} // namespace

Updater::Settings Updater::Settings::compiledIn()
{
    Settings settings;
    settings.endpoint = AppConfig::updateEndpoint();
    settings.publicKey = AppConfig::updatePublicKey();
    settings.currentVersion = AppConfig::version();
    settings.extraCaCertificates = QSslCertificate::fromData(AppConfig::serverCaPem(), QSsl::Pem);
    settings.installDir = QCoreApplication::applicationDirPath();
    const QString program = QCoreApplication::applicationFilePath();
    settings.launcher = QFileInfo(program).fileName();
    // Captures the path by value and before any swap, so the restart uses the path in the install
    // folder, where the new tree will be by then.
    settings.restart = [program] {
        restartAfterExit(program);
    };
    return settings;
}

Updater::Updater(Settings settings) : m_settings(std::move(settings)) {}

QString Updater::configurationError() const
{
    if (m_settings.endpoint.isEmpty())
        return QStringLiteral("the updater has no endpoint configured");
    const QUrl url = manifestUrl();
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return QStringLiteral("the update endpoint is not an https URL: ") + m_settings.endpoint;
    if (!MinisignVerifier(m_settings.publicKey).isValid())
        return MinisignVerifier::invalidKeyText();
    if (!parseVersion(m_settings.currentVersion))
        return QStringLiteral("the current version is not a semantic version: ") + m_settings.currentVersion;
    return {};
}

QUrl Updater::manifestUrl() const
{
    QString text =
        replacePlaceholders(m_settings.endpoint, QStringLiteral("current_version"), m_settings.currentVersion);
    text = replacePlaceholders(text, QStringLiteral("target"), QStringLiteral("linux"));
    text = replacePlaceholders(text, QStringLiteral("arch"), QStringLiteral("x86_64"));
    text = replacePlaceholders(text, QStringLiteral("bundle_type"), QStringLiteral("archive"));
    return QUrl(text, QUrl::StrictMode);
}

Updater::ManifestResult Updater::readManifest(const QByteArray& body) const
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return {QStringLiteral("the updater response is not a JSON object"), std::nullopt};
    const QJsonObject manifest = document.object();
    const QString version = manifest.value(QStringLiteral("version")).toString();
    // A missing or non-text version reads as an empty string and does not parse. An unreadable
    // current version would end here too, which configurationError reports separately.
    const std::optional<int> order = compareVersions(version, m_settings.currentVersion);
    if (!order)
        return {QStringLiteral("the `version` field of the updater response is not a semantic version"), std::nullopt};
    if (*order <= 0)
        return {};

    QJsonObject entry = manifest;
    const QJsonObject platforms = manifest.value(QStringLiteral("platforms")).toObject();
    // The platform entry replaces the top level as a whole. If it lacks url or signature the
    // manifest is refused, even when the top level has them; version and notes always come from
    // the top level.
    if (platforms.contains(platformKey()))
        entry = platforms.value(platformKey()).toObject();
    const QString url = entry.value(QStringLiteral("url")).toString();
    const QString signature = entry.value(QStringLiteral("signature")).toString();
    if (url.isEmpty())
        return {QStringLiteral("the `url` field was not set on the updater response"), std::nullopt};
    if (signature.isEmpty())
        return {QStringLiteral("the `signature` field was not set on the updater response"), std::nullopt};
    const QUrl download(url, QUrl::StrictMode);
    if (!download.isValid() || download.scheme() != QStringLiteral("https") || download.host().isEmpty())
        return {QStringLiteral("the `url` field of the updater response is not an https URL"), std::nullopt};

    Release release;
    release.version = version.startsWith(u'v') ? version.mid(1) : version;
    const QJsonValue notes = manifest.value(QStringLiteral("notes"));
    if (notes.isString())
        release.notes = notes.toString();
    release.url = download;
    release.signature = signature;
    return {{}, std::move(release)};
}

// Nothing of the archive is parsed until its signature has been verified, and the buffer that is
// unpacked is the same one that was verified.
QString Updater::install(const QByteArray& archive, const QString& signature) const
{
    QString error;
    if (!MinisignVerifier(m_settings.publicKey).verify(archive, signature, &error))
        return error;
    return replaceTree(archive);
}

QString Updater::replaceTree(const QByteArray& archive) const
{
    // Swapping out whatever folder holds the program would be disastrous for a build folder or /usr/bin;
    // only a tree unpacked from a release, which carries the marker, is replaced.
    const QFileInfo current(m_settings.installDir);
    if (!current.isDir() || !QFileInfo::exists(QDir(current.filePath()).filePath(treeMarker())))
        return QStringLiteral("this installation cannot update itself: %1 is not a release tree")
            .arg(m_settings.installDir);
    // Follows links, so that the swap exchanges the real folder and not a link to it, and the
    // staging folder is made beside the real one.
    const QString target = current.canonicalFilePath();
    const QFileInfo targetInfo(target);

    // A sibling of the install tree: the same file system, so the swap is a rename.
    QTemporaryDir staging(targetInfo.path() + QStringLiteral("/.") + targetInfo.fileName() +
                          QStringLiteral(".update-XXXXXX"));
    if (!staging.isValid())
        return QStringLiteral("the update could not be staged: ") + staging.errorString();
    if (const QString error = unpack(archive, staging.path()); !error.isEmpty())
        return error;
    if (!QFileInfo::exists(staging.filePath(treeMarker())))
        return QStringLiteral("the update archive is not a release tree");
    if (!m_settings.launcher.isEmpty()) {
        const QFileInfo launcher(staging.filePath(m_settings.launcher));
        if (!launcher.isFile() || !launcher.isExecutable())
            return QStringLiteral("the update archive does not contain the program ") + m_settings.launcher;
    }
    // The staging folder was created private; the tree keeps the access the installed one had.
    QFile::setPermissions(staging.path(), targetInfo.permissions());
    // Once swapped, the staging folder holds the old tree, which it removes when it goes.
    return swapFolders(staging.path(), target);
}

std::optional<int> Updater::compareVersions(QStringView left, QStringView right)
{
    const std::optional<Version> a = parseVersion(left);
    const std::optional<Version> b = parseVersion(right);
    if (!a || !b)
        return std::nullopt;
    return versionOrder(*a, *b);
}

} // namespace tamrel::host
