#pragma once

#include "crypto/KeyHandle.h"
#include "engine/ItemViews.h"
#include "engine/Permission.h"
#include "engine/SiteMatching.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace tamrel::engine {

// The session fields of the locked and unlocked states; locking keeps exactly these.
struct SessionRecord
{
    QString email;
    QString token;
    QString deviceId;
    bool hasPin = false;
    bool hasHello = false;
};

struct SignedOutState
{
};

struct TwoFactorState
{
    QString email;
    QString ticket;
    QStringList methods;
    crypto::KeyHandle encKey; // held until the second factor completes
    qint64 expiresAt = 0;
    std::optional<QString> deviceId;
};

struct LockedState
{
    SessionRecord session;
};

// A collection shared with the account, its key opened.
struct SharedVault
{
    QString id;
    QString name;
    crypto::KeyHandle key;
    qint64 keyVersion = 0;
    Permission permission = Permission::Read;

    bool editable() const { return allowsEditing(permission); }
};

// One item of a shared collection, still encrypted.
struct SharedEntry
{
    QString collectionId;
    QString collectionName;
    crypto::KeyHandle key;
    QJsonObject record;
    qint64 keyVersion = 0;
    Permission permission = Permission::Read;

    bool editable() const { return allowsEditing(permission); }
};

struct UnlockedState
{
    SessionRecord session;
    crypto::KeyHandle vaultKey;
    QHash<QString, QJsonObject> records; // server item records by id, as the server sent them
    QHash<QString, SharedEntry> shared;
    QList<SharedVault> vaults;
    qint64 revision = 0;
    qint64 syncedAt = 0;
    std::optional<QJsonObject> meta; // the vault-key record last fetched
    bool offline = false;
    QJsonValue folders = QJsonValue::Null; // the encrypted folder record, or null
    quint64 foldersChange = 0;             // counts the changes of `folders`, as `recordsChange` does for records

    // The summaries of `records` and `shared` in name order, as items() last built them: opening every item
    // again for each question is what made a large vault slow. `recordsChange` counts the changes, so that a
    // build that raced one is not kept.
    std::optional<QList<ItemSummary>> summaries;
    quint64 recordsChange = 0;
    // The sites of item addresses as autofill last read them: every form asks for every login's site, and the
    // site depends on the address alone, so nothing needs forgetting before the vault locks.
    QHash<QString, std::optional<Site>> itemSites;

    // When a write of the user's own last rewrote the offline copy (ms; VaultData::saveOfflineCopyAfterWrite).
    qint64 copyAfterWriteAt = 0;

    // To be called on every change of `records` or `shared`, and on lock: the kept summaries no longer hold.
    void recordsChanged()
    {
        ++recordsChange;
        summaries.reset();
    }
    void setFolders(QJsonValue record)
    {
        if (record == folders)
            return;
        folders = std::move(record);
        ++foldersChange;
    }
};

// Two-factor and unlocked states are held by pointer so that a step can tell whether the state it works
// on is still the current one, and so that a discarded state can still absorb a late write harmlessly.
using EngineState =
    std::variant<SignedOutState, std::shared_ptr<TwoFactorState>, LockedState, std::shared_ptr<UnlockedState>>;

} // namespace tamrel::engine
