#pragma once

#include "engine/EngineDependencies.h"
#include "engine/EngineSession.h"
#include "engine/EngineState.h"
#include "engine/EngineStatus.h"
#include "engine/KeyDerivationTask.h"
#include "engine/MasterPassword.h"
#include "engine/OfflineCopyStore.h"
#include "engine/VaultData.h"

#include "crypto/KeyHandle.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tamrel::engine {

// Move-only: the password is moved on to the key derivation, which wipes it.
struct SignInRequest
{
    QString email;
    MasterPassword password;
    std::optional<QString> deviceId;
    bool replaceDevice = false;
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

// Starting a session and opening the vault: sign-in and its second factor, and the three unlocks (the
// master password, the PIN, the platform key), which all end in the same opening of the vault.
class Unlocks
{
public:
    Unlocks(const EngineDependencies& dependencies, EngineSession& session, VaultData& data);

    QCoro::Task<EngineResult> signIn(SignInRequest request);
    QCoro::Task<EngineResult> secondFactor(SecondFactorAnswer answer);
    QCoro::Task<EngineResult> sendLoginEmailCode();
    QCoro::Task<EngineResult> unlock(MasterPassword password);

    QCoro::Task<EngineResult> setupPin(MasterPassword masterPassword, QString pin);
    QCoro::Task<EngineResult> unlockWithPin(QString pin);
    QCoro::Task<EngineResult> disablePin();

    QCoro::Task<EngineResult> setupHello(MasterPassword masterPassword);
    QCoro::Task<EngineResult> unlockWithHello();
    QCoro::Task<EngineResult> disableHello();

private:
    // The master password checked against the account's vault-key record, as a PIN or hello setup needs
    // it: the record and the keys derived from it, or the result to end the operation with.
    struct CheckedPassword
    {
        QJsonObject vaultKeyRecord;
        std::shared_ptr<const DerivedAccountKeys> keys;
        std::optional<EngineResult> failure;
    };
    QCoro::Task<CheckedPassword> checkMasterPassword(SessionRecord session, MasterPassword password);
    // An unlock starts from "locked": when unlocked already it is done, when signed out it is refused.
    std::optional<EngineResult> refusalUnlessLocked();
    // The result to end with when `answer` expired the session, or a lock or reset since `generation` made
    // it stale; nothing when the step goes on.
    std::optional<EngineResult> endedMeanwhile(const SessionAnswer& answer, quint64 generation) const;
    // A setup needs the vault open: a locked one gives "error", no session "signed_out".
    std::optional<EngineResult> refusalUnlessUnlocked();

    // `answer`: the server's new session, {`token`, `deviceId`}.
    QCoro::Task<EngineResult> finishLogin(QString email, QJsonObject answer, crypto::KeyHandle encKey,
                                          quint64 generation);
    QCoro::Task<EngineResult> unwrapAndOpen(SessionRecord session, crypto::KeyHandle encKey, quint64 generation);
    QCoro::Task<EngineResult> openVault(SessionRecord session, crypto::KeyHandle vaultKey, quint64 generation,
                                        std::optional<QJsonObject> meta);
    // The vault key as a PIN or hello record gave it.
    QCoro::Task<EngineResult> openWithDeviceKey(SessionRecord session, crypto::KeyHandle vaultKey, quint64 generation);
    // KeyPart: enough of the copy to check the master password (OfflineCopyStore::loadKeyPart).
    enum class CopyPart { Whole, KeyPart };
    QCoro::Task<std::optional<OfflineCopy>> loadMatchingCopy(SessionRecord session, CopyPart part);
    EngineResult enterOffline(const SessionRecord& session, const crypto::KeyHandle& vaultKey, const OfflineCopy& copy);
    QCoro::Task<EngineResult> unlockOffline(SessionRecord session, MasterPassword password, quint64 generation);
    QCoro::Task<> turnHelloOffLocally();

    const EngineDependencies& m_deps;
    EngineSession& m_session;
    VaultData& m_data;
};

} // namespace tamrel::engine
