#pragma once

#include "engine/EngineDependencies.h"
#include "engine/EngineSession.h"
#include "engine/EngineState.h"
#include "engine/EngineStatus.h"
#include "engine/Item.h"
#include "engine/ItemViews.h"
#include "engine/Outcome.h"

#include "crypto/SectionList.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tamrel::engine {

// The outcome of saving or deleting one item: `id` when ok, else `error`. On a conflict `theirs` is the
// server's current item (null when it was deleted there) and `hasTheirs` is set.
struct ItemWriteResult
{
    bool ok = false;
    QString id;
    EngineError error = EngineError::Failed;
    bool hasTheirs = false;
    std::optional<ItemDetail> theirs;

    QJsonObject toJson() const;
};

// The fields of a login stored from outside the editor.
struct LoginFields
{
    QString name;
    QString username;
    QString url;
    QString password;
};

// The section list as the edit left it, or why the edit failed.
using SectionsResult = Outcome<crypto::SectionList>;

// A shared collection as the screens list it.
struct SharedVaultInfo
{
    QString id;
    QString name;
    bool editable = false;
};

// What the unlocked state holds of the vault: the own records and their summaries, the shared collections,
// the section list and the offline copy, kept current with the server and written through it. A QObject
// only so that work waiting on the thread pool can tell whether it is still there.
class VaultData : public QObject
{
public:
    VaultData(const EngineDependencies& dependencies, EngineSession& session);
    ~VaultData() override;

    QCoro::Task<EngineResult> sync(bool force);
    QList<QJsonObject> records() const;
    QCoro::Task<QList<ItemSummary>> items();
    std::optional<ItemDetail> item(const QString& id);
    QCoro::Task<ItemWriteResult> saveItem(std::optional<QString> id, Item item, qint64 baseVersion,
                                          std::optional<QString> targetCollectionId);
    QCoro::Task<ItemWriteResult> deleteItem(QString id, qint64 baseVersion);
    QCoro::Task<EngineResult> addLogin(LoginFields fields);
    QList<SharedVaultInfo> sharedVaults();
    crypto::SectionList sections();
    QCoro::Task<SectionsResult> editSections(crypto::SectionEdit edit);

    // For the unlocks, which open the vault, and the offers, which write into it.
    QCoro::Task<> loadFolderRecord(std::shared_ptr<UnlockedState> unlocked, quint64 generation);
    QCoro::Task<> loadShared(std::shared_ptr<UnlockedState> unlocked, quint64 generation);
    QCoro::Task<> saveOfflineCopy(std::shared_ptr<UnlockedState> unlocked);
    // After a write of the user's own: the copy rewritten, unless an earlier write rewrote it less than
    // kCopyAfterWriteInterval ago. A run of writes (an import) would otherwise rewrite the whole vault once per
    // item; the copy left behind catches up at the next write after the interval or the next sync.
    static constexpr qint64 kCopyAfterWriteInterval = 2000;
    QCoro::Task<> saveOfflineCopyAfterWrite(std::shared_ptr<UnlockedState> unlocked);
    QCoro::Task<SessionAnswer> putSealedItem(std::shared_ptr<UnlockedState> unlocked, QString id, QJsonObject item,
                                             qint64 baseVersion);

private:
    struct SyncFlight; // the completion shared by every caller of the one sync run in flight
    QCoro::Task<> flySync(std::shared_ptr<SyncFlight> flight);
    QCoro::Task<EngineResult> syncRun();
    QCoro::Task<std::optional<ItemDetail>> fetchTheirs(std::shared_ptr<UnlockedState> unlocked, QString id);
    // What the server's answer to a write of one of the user's own items comes to: written (and kept in the
    // offline copy) when `done`, else a conflict with the server's version or the answer's error.
    QCoro::Task<ItemWriteResult> settleOwnWrite(std::shared_ptr<UnlockedState> unlocked, QString id,
                                                SessionAnswer result, bool done);
    ItemWriteResult saveErrorFor(const SessionAnswer& failure);
    QCoro::Task<ItemWriteResult> sharedFailure(std::shared_ptr<UnlockedState> unlocked, QString itemId,
                                               SessionAnswer failure);
    QCoro::Task<ItemWriteResult> writeSharedItem(std::shared_ptr<UnlockedState> unlocked, QString collectionId,
                                                 QString itemId, QJsonObject item, qint64 baseVersion);
    QCoro::Task<ItemWriteResult> deleteSharedItem(std::shared_ptr<UnlockedState> unlocked, SharedEntry entry,
                                                  qint64 baseVersion);

    const EngineDependencies& m_deps;
    EngineSession& m_session;
    std::shared_ptr<SyncFlight> m_syncInFlight;
};

} // namespace tamrel::engine
