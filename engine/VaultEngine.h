#pragma once

#include "engine/DeviceUnlockChange.h"
#include "engine/EngineDependencies.h"
#include "engine/EngineSession.h"
#include "engine/EngineState.h"
#include "engine/EngineStatus.h"
#include "engine/Item.h"
#include "engine/ItemViews.h"
#include "engine/Offers.h"
#include "engine/UnlockMethod.h"
#include "engine/Unlocks.h"
#include "engine/VaultData.h"

#include "crypto/AccountKeys.h"
#include "crypto/SectionList.h"

#include <QHash>
#include <QJsonObject>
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

    // --- Signing in and unlocking (one at a time: another answers "busy") ---
    // The sign-in steps: the password, then the second factor when the account asks for one; the e-mail
    // code is sent on request while the second factor waits.
    QCoro::Task<EngineResult> signIn(SignInRequest request);
    QCoro::Task<EngineResult> secondFactor(SecondFactorAnswer answer);
    QCoro::Task<EngineResult> sendLoginEmailCode();
    // Opens the locked vault. Unlocked already: done; signed out: "signed_out".
    QCoro::Task<EngineResult> unlock(UnlockMethod method);
    // Sets up or turns off the PIN or the platform key of this device. A setup needs the vault unlocked.
    QCoro::Task<EngineResult> setDeviceUnlock(DeviceUnlockChange change);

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
    // The Argon2id cost of the account's master password while unlocked, for a file that deserves the same
    // protection (an export). Nothing while locked, or before the vault-key record was read (a PIN or hello
    // unlock on a device that keeps no offline copy).
    std::optional<crypto::KdfParams> accountKdfParams() const;

    // --- Sections ---
    QCoro::Task<crypto::SectionList> sections();
    QCoro::Task<SectionsResult> editSections(crypto::SectionEdit edit);

    // --- Auto-save settings ---
    AutoSaveSettings autoSaveSettings() const { return m_session.autoSaveSettings(); }
    QCoro::Task<AutoSaveSettings> loadAutoSave();
    QCoro::Task<EngineResult> setAutoSave(AutoSaveChange change);

    // --- Offers and autofill, for clients that see web pages ---
    Offers& offers() { return m_offers; }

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
