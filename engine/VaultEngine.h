#pragma once

#include "engine/ApiResult.h"
#include "engine/EngineDependencies.h"
#include "engine/EngineState.h"
#include "engine/EngineStatus.h"
#include "engine/IdleTimer.h"
#include "engine/ItemViews.h"
#include "engine/MasterPassword.h"
#include "engine/SiteMatching.h"

#include "crypto/SectionList.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tamrel::engine {

// Whether the account saves new logins and cards on its own, as last read from the server.
struct AutoSaveSettings
{
    bool logins = false;
    bool cards = false;
};

// Move-only: the password is moved on to the key derivation, which wipes it.
struct SignInRequest
{
    QString email;
    MasterPassword password;
    std::optional<QString> deviceId;
    bool replaceDevice = false;
};

// The outcome of saving or deleting one item. On a conflict `theirs` is the server's current item (null
// when it was deleted there) and `hasTheirs` is set.
struct ItemWriteResult
{
    bool ok = false;
    QString id;
    QString error;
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

// {`ok` true, `folders`} or {`ok` false, `error`}.
struct SectionsResult
{
    bool ok = false;
    crypto::SectionList folders;
    QString error;
};

// A shared collection as the screens list it.
struct SharedVaultInfo
{
    QString id;
    QString name;
    bool editable = false;
};

// The caller sets one of the four answers.
struct SecondFactorAnswer
{
    std::optional<QString> code;
    std::optional<QString> backupCode;
    std::optional<QString> pin;
    std::optional<QString> emailCode;
    bool replaceDevice = false;
};

// A payment card typed into a page, as a card save offer receives it.
struct CardFields
{
    QString number;
    QString holder;
    QString expiry;
    QString cvv;
};

// A save offer awaiting the user's answer, kept by the engine under the caller's slot key until it is
// answered, replaced, expires or the vault locks. `kind` is "save", "update" or "card".
struct PendingOffer
{
    QString id; // 22 characters of URL-safe Base64
    Site site;
    QString kind;
    QString username;
    QString password;
    std::optional<QString> itemId; // the login an "update" changes
    QString itemName;
    CardFields card; // "card" only: number as digits
    qint64 expiresAt = 0;
};

// The one object through which the interface reaches the account and the vault: the session state machine
// (signed out, two-factor, locked, unlocked), the vault key and encrypted records while unlocked, and every
// operation the screens call. Lives on the event loop; operations interleave only where they wait. A busy
// guard admits one state-changing operation at a time ("busy" for the others) and a generation counter,
// moved by every lock and reset, makes stale asynchronous work give up. Operations never throw.
// Destroy it only while none of its operations is being awaited; the work it starts on its own (the restore
// of the stored session, the auto-save refresh) may still be waiting then and never comes back into it.
class VaultEngine : public QObject
{
    Q_OBJECT

public:
    explicit VaultEngine(EngineDependencies dependencies, QObject* parent = nullptr);
    ~VaultEngine() override;

    // Completes once the stored session (if any) has been restored as "locked".
    QCoro::Task<> ready();
    bool isReady() const { return m_ready; }

    EngineStatus status();
    EngineStatus lock();
    QCoro::Task<EngineStatus> signOut();
    EngineStatus touch();
    EngineStatus idleCheck(qint64 now);

    QCoro::Task<EngineResult> signIn(SignInRequest request);
    QCoro::Task<EngineResult> secondFactor(SecondFactorAnswer answer);
    QCoro::Task<EngineResult> sendLoginEmailCode();
    QCoro::Task<EngineResult> unlock(MasterPassword password);

    // --- Sync and items (VaultEngineSync.cpp, VaultEngineItems.cpp) ---
    QCoro::Task<EngineResult> sync(bool force = false);
    QList<QJsonObject> records() const;
    QCoro::Task<QList<ItemSummary>> items();
    QCoro::Task<std::optional<ItemDetail>> item(QString id);
    // `id` null for a new item; `targetCollectionId` to create it in a shared collection.
    QCoro::Task<ItemWriteResult> saveItem(std::optional<QString> id, QJsonObject item, qint64 baseVersion,
                                          std::optional<QString> targetCollectionId = std::nullopt);
    QCoro::Task<ItemWriteResult> deleteItem(QString id, qint64 baseVersion);
    QCoro::Task<EngineResult> addLogin(LoginFields fields);
    QList<SharedVaultInfo> sharedVaults();

    // --- Sections (VaultEngineSections.cpp) ---
    QCoro::Task<crypto::SectionList> sections();
    QCoro::Task<SectionsResult> editSections(crypto::SectionEdit edit);

    // --- PIN and hello (VaultEnginePin.cpp, VaultEngineHello.cpp) ---
    QCoro::Task<EngineResult> setupPin(MasterPassword masterPassword, QString pin);
    QCoro::Task<EngineResult> unlockWithPin(QString pin);
    QCoro::Task<EngineResult> disablePin();
    QCoro::Task<EngineResult> setupHello(MasterPassword masterPassword);
    QCoro::Task<EngineResult> unlockWithHello();
    QCoro::Task<EngineResult> disableHello();

    // --- Auto-save settings (VaultEngineOfflineCopy.cpp keeps the refresh; VaultEngineAutoSave.cpp) ---
    AutoSaveSettings autoSaveSettings() const { return m_autoSave; }
    QCoro::Task<AutoSaveSettings> loadAutoSave();
    QCoro::Task<EngineResult> setAutoSave(AutoSaveChange change);

    // --- Offers and autofill (VaultEngineOffers.cpp), for clients that see web pages ---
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
    const EngineState& state() const { return m_state; }
    quint64 generation() const { return m_generation; }

Q_SIGNALS:
    void readyReached();

private:
    template <typename Work> QCoro::Task<EngineResult> runExclusive(Work work);

    // Started by the constructor and by the vault's opening and not awaited: each takes what it needs by
    // value and touches the engine only while it still exists.
    static QCoro::Task<> restoreSession(QPointer<VaultEngine> engine, std::shared_ptr<SecureStore> store,
                                        std::shared_ptr<HelloProvider> hello);
    static QCoro::Task<> refreshAutoSaveFor(QPointer<VaultEngine> engine, std::shared_ptr<const ApiClient> api,
                                            QString token);
    qint64 now() const { return m_deps.now(); }

    EngineStatus computeStatus();
    EngineResult makeResult(std::optional<QString> error = std::nullopt,
                            std::optional<qint64> attemptsLeft = std::nullopt);
    void lockNow();
    QCoro::Task<> resetLocal(bool keepPin);
    QCoro::Task<EngineResult> expireSession();
    EngineResult lockWithError(const SessionRecord& session, const QString& key);
    QCoro::Task<bool> hasHelloEntry(QString deviceId);
    QCoro::Task<bool> hasPinEntry(std::optional<QString> deviceId);
    std::optional<SessionRecord> currentSession() const;
    bool isCurrent(const std::shared_ptr<UnlockedState>& state) const;

    QCoro::Task<EngineResult> doSignIn(SignInRequest request);
    QCoro::Task<EngineResult> doSecondFactor(SecondFactorAnswer answer);
    QCoro::Task<EngineResult> doSendLoginEmailCode();
    QCoro::Task<EngineResult> doUnlock(MasterPassword password);
    QCoro::Task<EngineResult> finishLogin(QString email, QString token, QString deviceId, crypto::KeyHandle encKey,
                                          quint64 generation);
    QCoro::Task<EngineResult> unwrapAndOpen(SessionRecord session, crypto::KeyHandle encKey, quint64 generation);
    QCoro::Task<EngineResult> openVault(SessionRecord session, crypto::KeyHandle vaultKey, quint64 generation,
                                        std::optional<QJsonObject> meta);
    QCoro::Task<> loadFolderRecord(std::shared_ptr<UnlockedState> unlocked, quint64 generation);
    QCoro::Task<> loadShared(std::shared_ptr<UnlockedState> unlocked, quint64 generation);
    QCoro::Task<> saveOfflineCopy(std::shared_ptr<UnlockedState> unlocked);
    // KeyPart: enough of the copy to check the master password (OfflineCopyStore::loadKeyPart).
    enum class CopyPart { Whole, KeyPart };
    QCoro::Task<std::optional<OfflineCopy>> loadMatchingCopy(SessionRecord session, CopyPart part);
    EngineResult enterOffline(const SessionRecord& session, const crypto::KeyHandle& vaultKey, const OfflineCopy& copy);
    QCoro::Task<EngineResult> unlockOffline(SessionRecord session, MasterPassword password, quint64 generation);
    void refreshAutoSave(QString token);

    // --- Sync, item and section helpers (VaultEngineSync.cpp, VaultEngineItems.cpp, VaultEngineSections.cpp) ---
    struct SyncFlight; // the completion shared by every caller of the one sync run in flight
    QCoro::Task<> flySync(std::shared_ptr<SyncFlight> flight);
    QCoro::Task<EngineResult> syncRun();
    QCoro::Task<ApiResult> putSealedItem(std::shared_ptr<UnlockedState> unlocked, QString id, QJsonObject item,
                                         qint64 baseVersion);
    QCoro::Task<std::optional<ItemDetail>> fetchTheirs(std::shared_ptr<UnlockedState> unlocked, QString id);
    QCoro::Task<ItemWriteResult> saveErrorFor(ApiResult failure);
    QCoro::Task<ItemWriteResult> sharedFailure(std::shared_ptr<UnlockedState> unlocked, QString itemId,
                                               ApiResult failure);
    QCoro::Task<ItemWriteResult> writeSharedItem(std::shared_ptr<UnlockedState> unlocked, QString collectionId,
                                                 QString itemId, QJsonObject item, qint64 baseVersion);
    QCoro::Task<ItemWriteResult> deleteSharedItem(std::shared_ptr<UnlockedState> unlocked, SharedEntry entry,
                                                  qint64 baseVersion);
    QCoro::Task<EngineResult> doAddLogin(LoginFields fields);
    std::shared_ptr<SyncFlight> m_syncInFlight;

    // --- PIN, hello, auto-save and offer helpers (VaultEnginePin.cpp, VaultEngineHello.cpp,
    // VaultEngineAutoSave.cpp, VaultEngineOffers.cpp) ---
    SessionRecord* mutableSession();
    QCoro::Task<EngineResult> doSetupPin(MasterPassword masterPassword, QString pin);
    QCoro::Task<EngineResult> doUnlockWithPin(QString pin);
    QCoro::Task<EngineResult> doDisablePin();
    QCoro::Task<EngineResult> doSetupHello(MasterPassword masterPassword);
    QCoro::Task<EngineResult> doUnlockWithHello();
    QCoro::Task<EngineResult> doDisableHello();
    QCoro::Task<> turnHelloOffLocally();
    QCoro::Task<EngineResult> doSetAutoSave(AutoSaveChange change);
    std::optional<PendingOffer> currentOffer(const QString& slot, const std::optional<Site>& page);
    bool isServerHost(const Site& site) const;
    QCoro::Task<QJsonObject> settleOffer(QString slot, PendingOffer offer);
    QCoro::Task<QJsonObject> commitOffer(PendingOffer offer, bool needsReview);
    QCoro::Task<QJsonObject> writeOffer(PendingOffer offer, bool needsReview);
    QCoro::Task<QJsonObject> writeUpdate(std::shared_ptr<UnlockedState> unlocked, PendingOffer offer);
    QCoro::Task<QJsonObject> finishCommit(ApiResult answer);
    QHash<QString, PendingOffer> m_pendingOffers;

    EngineDependencies m_deps;
    EngineState m_state;
    IdleTimer m_idle;
    quint64 m_generation = 0;
    bool m_busy = false;
    bool m_ready = false;
    std::optional<QString> m_notice;
    AutoSaveSettings m_autoSave;
};

} // namespace tamrel::engine
