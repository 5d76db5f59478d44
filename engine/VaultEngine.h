#pragma once

#include "engine/ApiResult.h"
#include "engine/EngineDependencies.h"
#include "engine/EngineState.h"
#include "engine/EngineStatus.h"
#include "engine/IdleTimer.h"
#include "engine/ItemViews.h"

#include "crypto/SectionList.h"

#include <QObject>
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

struct SignInRequest
{
    QString email;
    QString password;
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

// The one object through which the interface reaches the account and the vault: the session state machine
// (signed out, two-factor, locked, unlocked), the vault key and encrypted records while unlocked, and every
// operation the screens call. Lives on the event loop; operations interleave only where they wait. A busy
// guard admits one state-changing operation at a time ("busy" for the others) and a generation counter,
// moved by every lock and reset, makes stale asynchronous work give up. Operations never throw.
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
    QCoro::Task<EngineResult> unlock(QString password);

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
    QCoro::Task<EngineResult> setupPin(QString masterPassword, QString pin);
    QCoro::Task<EngineResult> unlockWithPin(QString pin);
    QCoro::Task<EngineResult> disablePin();
    QCoro::Task<EngineResult> setupHello(QString masterPassword);
    QCoro::Task<EngineResult> unlockWithHello();
    QCoro::Task<EngineResult> disableHello();

    // --- Auto-save settings (VaultEngineOfflineCopy.cpp keeps the refresh; VaultEngineAutoSave.cpp) ---
    AutoSaveSettings autoSaveSettings() const { return m_autoSave; }
    QCoro::Task<AutoSaveSettings> loadAutoSave();
    QCoro::Task<EngineResult> setAutoSave(AutoSaveChange change);

    // The state itself, for the other engine parts and for tests.
    const EngineState& state() const { return m_state; }
    quint64 generation() const { return m_generation; }

Q_SIGNALS:
    void readyReached();

private:
    template <typename Work> QCoro::Task<EngineResult> runExclusive(Work work);

    QCoro::Task<> restoreSession();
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
    QCoro::Task<EngineResult> doUnlock(QString password);
    QCoro::Task<EngineResult> finishLogin(QString email, QString token, QString deviceId, crypto::KeyHandle encKey,
                                          quint64 generation);
    QCoro::Task<EngineResult> unwrapAndOpen(SessionRecord session, crypto::KeyHandle encKey, quint64 generation);
    QCoro::Task<EngineResult> openVault(SessionRecord session, crypto::KeyHandle vaultKey, quint64 generation,
                                        std::optional<QJsonObject> meta);
    QCoro::Task<> loadFolderRecord(std::shared_ptr<UnlockedState> unlocked, quint64 generation);
    QCoro::Task<> loadShared(std::shared_ptr<UnlockedState> unlocked, quint64 generation);
    QCoro::Task<> saveOfflineCopy(std::shared_ptr<UnlockedState> unlocked);
    QCoro::Task<std::optional<OfflineCopy>> loadMatchingCopy(SessionRecord session);
    EngineResult enterOffline(const SessionRecord& session, const crypto::KeyHandle& vaultKey, const OfflineCopy& copy);
    QCoro::Task<EngineResult> unlockOffline(SessionRecord session, QString password, quint64 generation);
    void refreshAutoSave(QString token);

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
