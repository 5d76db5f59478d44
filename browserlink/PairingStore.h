#pragma once

#include "crypto/SecretBytes.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tamrel::bridge {
class HostBridge;
}

namespace tamrel::browserlink {

// A browser the user allowed to ask for logins. Only a hash of its key is kept: the key itself lives in the
// browser's extension.
struct BrowserPairing
{
    QString id;           // a UUID
    QString browser;      // the name the extension gave, as the user confirmed it
    QByteArray keyHash;   // SHA-256 of the 32-byte key
    qint64 createdAt = 0; // milliseconds since the epoch

    bool operator==(const BrowserPairing&) const = default;
};

// What a new pairing hands to its browser once.
struct NewPairing
{
    QString id;
    crypto::SecretBytes key;
};

// The paired browsers, kept with the session's secrets in the secure store's entry "browsers" (through the
// host's "store_get" and "store_set"). Read once, then served from memory; every change takes effect in
// memory at once and is written through.
// A store that cannot be read holds no pairing: nothing is trusted then. Main thread only; `bridge` must
// outlive it.
class PairingStore : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype kMaxBrowserNameLength = 40;

    explicit PairingStore(bridge::HostBridge& bridge, QObject* parent = nullptr);

    // The pairings, oldest first.
    QCoro::Task<QList<BrowserPairing>> pairings();
    // Pairs `browser` (cut to kMaxBrowserNameLength) under a new id and key, at `now`. When the entry would
    // pass the store's size, the oldest pairings make room. Nothing when the store refuses the write.
    QCoro::Task<std::optional<NewPairing>> add(QString browser, qint64 now);
    // Removes the pairing `id`; false when the store refuses the write (the pairing then stays).
    QCoro::Task<bool> revoke(QString id);
    // Whether `id` is paired and `key` is its key, compared in constant time.
    QCoro::Task<bool> accepts(QString id, QByteArray key);

Q_SIGNALS:
    // The list changed here (a pairing added or revoked).
    void changed();

private:
    QCoro::Task<> load();
    // Writes the list in memory to the store.
    QCoro::Task<bool> writeThrough();

    bridge::HostBridge& m_bridge;
    std::optional<QList<BrowserPairing>> m_pairings;
};

} // namespace tamrel::browserlink
