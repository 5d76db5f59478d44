#pragma once

#include "engine/EngineDependencies.h"
#include "engine/EngineSession.h"
#include "engine/EngineState.h"
#include "engine/EngineStatus.h"
#include "engine/Item.h"
#include "engine/ItemViews.h"
#include "engine/MasterPassword.h"
#include "engine/Offers.h"
#include "engine/Unlocks.h"
#include "engine/VaultData.h"

#include "crypto/SectionList.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

class QTimer;

namespace tamrel::engine {

// The one object through which the interface reaches the account and the vault: the session state machine
// (signed out, two-factor, locked, unlocked), the vault key and encrypted records while unlocked, and every
// operation the screens call. Lives on the event loop; operations interleave only where they wait. A busy
// guard admits one state-changing operation at a time ("busy" for the others) and a generation counter,
// moved by every lock and reset, makes stale asynchronous work give up. Operations never throw.
// Destroy it only while none of its operations is being awaited; the work it starts on its own (the restore
// of the stored session, the auto-save refresh) may still be waiting then and never comes back into it.
// The work itself is done by its parts: the session, the vault data, the unlocks and the offers.
// It tells its observers when it changes (statusChanged, vaultChanged) and locks by itself at the idle
// deadline, so a screen never has to ask.
class VaultEngine : public QObject
{
    Q_OBJECT

public:
    explicit VaultEngine(EngineDependencies dependencies, QObject* parent = nullptr);
    ~VaultEngine() override;

    // Completes once the stored session (if any) has been restored as "locked".
    QCoro::Task<> ready();
    bool isReady() const { return m_ready; }

    // A read: it changes nothing, and a deadline that passed unnoticed reads as the state it leads to.
    EngineStatus status() const;
    EngineStatus lock();
    QCoro::Task<EngineStatus> signOut();
    EngineStatus touch();
    // Applies the deadlines due at `now`: the idle lock and the end of a two-factor step. The engine's own
    // timer calls it at each deadline.
    EngineStatus idleCheck(qint64 now);

    QCoro::Task<EngineResult> signIn(SignInRequest request);
    QCoro::Task<EngineResult> secondFactor(SecondFactorAnswer answer);
    QCoro::Task<EngineResult> sendLoginEmailCode();
    QCoro::Task<EngineResult> unlock(MasterPassword password);

    // --- Sync and items ---
    QCoro::Task<EngineResult> sync(bool force = false);
    QList<QJsonObject> records() const;
    QCoro::Task<QList<ItemSummary>> items();
    QCoro::Task<std::optional<ItemDetail>> item(QString id);
    // `id` null for a new item; `targetCollectionId` to create it in a shared collection.
    QCoro::Task<ItemWriteResult> saveItem(std::optional<QString> id, Item item, qint64 baseVersion,
                                          std::optional<QString> targetCollectionId = std::nullopt);
    QCoro::Task<ItemWriteResult> deleteItem(QString id, qint64 baseVersion);
    QCoro::Task<EngineResult> addLogin(LoginFields fields);
    QList<SharedVaultInfo> sharedVaults();

    // --- Sections ---
    QCoro::Task<crypto::SectionList> sections();
    QCoro::Task<SectionsResult> editSections(crypto::SectionEdit edit);

    // --- PIN and hello ---
    QCoro::Task<EngineResult> setupPin(MasterPassword masterPassword, QString pin);
    QCoro::Task<EngineResult> unlockWithPin(QString pin);
    QCoro::Task<EngineResult> disablePin();
    QCoro::Task<EngineResult> setupHello(MasterPassword masterPassword);
    QCoro::Task<EngineResult> unlockWithHello();
    QCoro::Task<EngineResult> disableHello();

    // --- Auto-save settings ---
    AutoSaveSettings autoSaveSettings() const { return m_session.autoSaveSettings(); }
    QCoro::Task<AutoSaveSettings> loadAutoSave();
    QCoro::Task<EngineResult> setAutoSave(AutoSaveChange change);

    // --- Offers and autofill, for clients that see web pages ---
    // A page is judged by its https site only; secrets go only to a page whose site matches the item's own.
    // Results are JSON objects. None of them throws; items that do not open are skipped.

    // Offers to save or update the login typed into `pageUrl`, keeping it under `slot` (replacing the slot's
    // offer). {`offer`: {`id`, `kind`, `username`, `itemName`, `site`, `auto`?}} or {`offer`: null}; `auto`
    // is true when the account's auto-save setting stored it at once.
    QCoro::Task<QJsonObject> offerSave(QString pageUrl, QString slot, QString username, QString password);
    // Offers to save a card typed into `pageUrl` (12 to 19 digits passing Luhn, not stored yet); as offerSave.
    QCoro::Task<QJsonObject> offerCard(QString pageUrl, QString slot, CardFields card);
    // The slot's offer while it is unexpired, the vault unlocked and `pageUrl` on its site; as offerSave.
    QJsonObject pendingOffer(const QString& pageUrl, const QString& slot);
    // "dismiss" drops the slot's offer `offerId`; any other answer stores it. {`ok`: true} or {`ok`: false,
    // `error`}: "not_found", "locked", "conflict", "item_limit", "network" or "error".
    QCoro::Task<QJsonObject> answerOffer(QString pageUrl, QString slot, QString offerId, QString answer);
    // {`state`, `items`: up to 20 logins with a password matching the page, each {`id`, `name`, `username`}},
    // the closest site first.
    QCoro::Task<QJsonObject> autofillMatches(QString pageUrl);
    // {`ok`: true, `username`, `password`} for a login matching the page; else {`ok`: false, `error`}:
    // "locked", "not_found" or "forbidden".
    QCoro::Task<QJsonObject> autofillFill(QString pageUrl, QString id);
    // {`state`, `items`: every login as {`id`, `name`, `username`, `url`, `host`, `favorite`, `match`, `vault`}},
    // sorted by name; `match` is the level against `pageUrl` when one is given.
    QCoro::Task<QJsonObject> list(std::optional<QString> pageUrl = std::nullopt);
    // The value of `field` of login `id` while unlocked, or nothing.
    QCoro::Task<std::optional<QJsonValue>> secret(QString id, QString field);

    // The state itself, for the other engine parts and for tests.
    const EngineState& state() const { return m_session.state(); }
    quint64 generation() const { return m_session.generation(); }

Q_SIGNALS:
    void readyReached();
    // The state, the notice, the lock deadline or another field of the status changed. A state that ends
    // (a lock, a revoked session, a sign-out, a deadline) is told at once, in the middle of the operation
    // that ended it; a state that an operation enters is told when that operation is done with it.
    void statusChanged(const tamrel::engine::EngineStatus& status);
    // The unlocked vault's records, sections or shared items changed; `revision` counts these changes.
    void vaultChanged(quint64 revision);

private:
    template <typename Work> QCoro::Task<EngineResult> runExclusive(Work work);
    // Awaits an operation's task, then tells what it changed.
    template <typename T> QCoro::Task<T> published(QCoro::Task<T> task);
    // Emits what changed since the last call and sets the deadline timer for the new status.
    void publish();

    // Started by the constructor and not awaited: it takes what it needs by value and touches the engine
    // only while it still exists.
    static QCoro::Task<> restoreSession(QPointer<VaultEngine> engine, std::shared_ptr<SecureStore> store,
                                        std::shared_ptr<HelloProvider> hello);

    EngineDependencies m_deps;
    EngineSession m_session;
    VaultData m_data;
    Unlocks m_unlocks;
    Offers m_offers;
    bool m_busy = false;
    bool m_ready = false;

    QTimer* m_deadline = nullptr;
    std::optional<EngineStatus> m_published;
    // The vault last told of: which unlocked state, and its change counts. Weak, so that it keeps no key alive.
    std::weak_ptr<UnlockedState> m_publishedVault;
    std::pair<quint64, quint64> m_publishedChanges;
    quint64 m_revision = 0;
};

template <typename T> QCoro::Task<T> VaultEngine::published(QCoro::Task<T> task)
{
    T result = co_await task;
    publish();
    co_return result;
}

} // namespace tamrel::engine
