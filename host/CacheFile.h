#pragma once

#include "host/CommandResult.h"
#include "host/HostCommands.h"

#include <QString>

namespace tamrel::host {

// "cache_read", "cache_write" and "cache_delete": one opaque text of at most 64 MiB in
// "vault-cache.json" of the application-data folder, replaced whole through "vault-cache.tmp" and a rename.
// The folder is private (0700), the files 0600, and the new text reaches the disk before the rename. Errors
// are the file system's display texts. Runs on the calling thread (the main thread for commands).
class CacheFile
{
public:
    static constexpr qint64 maxBytes = 64 * 1024 * 1024;

    // `folder`: where the files live; empty means $XDG_DATA_HOME (or ~/.local/share) + the identifier,
    // resolved at every call.
    explicit CacheFile(QString folder = {});

    // Adds the three commands as synchronous ones. `this` must outlive `commands`' use of them.
    void registerCommands(HostCommands& commands);

    // The command bodies: null, the text, or an error text.
    CommandResult read() const;
    CommandResult write(const QString& value) const;
    CommandResult remove() const;

    // The folder as resolved now, or empty when it cannot be.
    QString folder() const;

private:
    // Resolves and creates the folder; fills `error` on failure.
    QString preparedFolder(QString& error) const;

    QString m_folder;
};

} // namespace tamrel::host
