#pragma once

#include "host/CommandResult.h"
#include "host/HostCommands.h"

#include <QString>

namespace tamrel::host {

// "cache_read", "cache_write" and "cache_delete": one opaque text of at most 64 MiB in
// "vault-cache.json" of the application-data folder. A write goes to a temporary file of its own
// ("vault-cache.<random>.tmp", created exclusively, never through a link), reaches the disk and is renamed
// over the copy, all under an advisory lock (flock) on the folder, so writers of several processes never
// interleave and a reader only ever sees a whole copy. Temporaries found under the lock (a crashed writer's,
// or the fixed "vault-cache.tmp" of older versions) are stale and swept. The folder is brought to 0700 on
// every write, the files are 0600; anything at the copy that is not a regular file is refused without
// blocking. A write of exactly the text already stored leaves the file untouched (no temporary, no
// rename, no flush), so an unchanged copy costs the disk nothing. Errors are the file system's display texts. Runs on
// the calling thread (the main thread for commands); separate objects may be used from separate threads or processes at
// once.
class CacheFile
{
public:
    static constexpr qint64 maxBytes = 64 * 1024 * 1024;
    // What "cache_read_start" reads at most: ample for everything the offline copy keeps before its items.
    static constexpr qint64 startBytes = 64 * 1024;

    // `folder`: where the files live; empty means $XDG_DATA_HOME (or ~/.local/share) + the identifier,
    // resolved at every call.
    explicit CacheFile(QString folder = {});

    // Adds the three commands as synchronous ones, and the byte forms of "cache_read" (answers the file's
    // bytes), "cache_write" (the payload is the text as UTF-8) and "cache_read_start" (byte form only: the
    // first bytes of the file, readStart). `this` must outlive `commands`' use of them.
    void registerCommands(HostCommands& commands);

    // The command bodies: null, the text, or an error text. `write` and `remove` wait for the folder's
    // lock while another writer holds it.
    CommandResult read() const;
    CommandResult write(const QString& value) const;
    CommandResult remove() const;
    // The same without the conversion to and from UTF-16: `readBytes` answers the file's bytes (nothing
    // for null) after the same checks as `read`, valid UTF-8 included; `writeBytes` takes UTF-8.
    CommandResult readBytes() const;
    CommandResult writeBytes(const QByteArray& bytes) const;
    // The first `startBytes` of the file (all of it when shorter), after the same checks as `readBytes`; an
    // oversized file answers nothing. The UTF-8 check covers whole characters only: a character that the
    // limit cuts is left out of the answer. Nothing beyond the answer is read from the disk.
    CommandResult readStart() const;

    // The folder as resolved now, or empty when it cannot be.
    QString folder() const;

private:
    // Resolves and creates the folder; fills `error` on failure.
    QString preparedFolder(QString& error) const;
    // readBytes and readStart: reads at most `limit` bytes; `whole` when the answer must be the whole file.
    CommandResult readUpTo(qint64 limit, bool whole) const;

    QString m_folder;
};

} // namespace tamrel::host
