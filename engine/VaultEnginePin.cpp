// Unlocking with a four-digit PIN. The device keeps the vault key wrapped under a key that needs both the
// PIN and a share that the server releases only to a correct PIN, so the server can count wrong tries.

#include "engine/VaultEngine.h"

#include "crypto/Encoding.h"
#include "crypto/PinCrypto.h"
#include "engine/EngineLog.h"
#include "engine/ErrorKeys.h"
#include "engine/KeyDerivationTask.h"
#include "engine/detail/RunExclusive.h"

namespace tamrel::engine {
namespace {

const QString kPinLocked = QStringLiteral("pin_locked");

// Decoded straight into a wiped buffer: the share is half of the key that opens the vault.
crypto::SecretBytes pinServerShare(const ApiResult& answer)
{
    return crypto::base64ToSecretBytes(answer.object().value(QStringLiteral("serverShare")).toString());
}

} // namespace

QCoro::Task<EngineResult> VaultEngine::setupPin(MasterPassword masterPassword, QString pin)
{
    return runExclusive([this, masterPassword = std::move(masterPassword), pin = std::move(pin)]() mutable {
        return doSetupPin(std::move(masterPassword), pin);
    });
}

QCoro::Task<EngineResult> VaultEngine::unlockWithPin(QString pin)
{
    return runExclusive([this, pin = std::move(pin)] { return doUnlockWithPin(pin); });
}

QCoro::Task<EngineResult> VaultEngine::disablePin()
{
    return runExclusive([this] { return doDisablePin(); });
}

QCoro::Task<EngineResult> VaultEngine::doSetupPin(MasterPassword masterPassword, QString pin)
{
    computeStatus();
    const auto* unlocked = std::get_if<std::shared_ptr<UnlockedState>>(&m_state);
    if (!unlocked) {
        if (std::holds_alternative<LockedState>(m_state))
            co_return makeResult(QStringLiteral("error"));
        co_return makeResult(QStringLiteral("signed_out"));
    }
    const SessionRecord session = (*unlocked)->session;

    const ApiResult record = co_await m_deps.api->vaultKey(session.token);
    if (!record.ok) {
        if (isUnauthorized(record))
            co_return co_await expireSession();
        co_return makeResult(toErrorKey(record));
    }
    const QJsonObject vaultKeyRecord = record.object();
    QCoro::Task<std::shared_ptr<const DerivedAccountKeys>> derivation =
        deriveAccountKeys(std::move(masterPassword), vaultKeyRecord);
    const std::shared_ptr<const DerivedAccountKeys> keys = co_await derivation;
    if (!keys)
        co_return makeResult(QStringLiteral("error"));

    const QByteArray pinSalt = crypto::pin::generatePinSalt();
    const std::shared_ptr<PinKeyAndProof> proof = co_await derivePinKeyAndProof(pin, pinSalt);
    if (!proof)
        co_return makeResult(QStringLiteral("error"));

    ApiResult answer = co_await m_deps.api->pinSetup(session.token, keys->authHashBase64, proof->pinAuthBase64);
    if (!answer.ok && answer.code == QStringLiteral("pin_exists")) {
        // The server still holds a PIN this device no longer has (a lost store entry): replace it, once.
        [[maybe_unused]] const ApiResult disabled = co_await m_deps.api->pinDisable(session.token);
        const ApiResult retried =
            co_await m_deps.api->pinSetup(session.token, keys->authHashBase64, proof->pinAuthBase64);
        answer = retried;
    }
    if (!answer.ok) {
        proof->pinKey.wipe();
        if (isUnauthorized(answer))
            co_return co_await expireSession();
        co_return makeResult(toErrorKey(answer));
    }

    bool saved = false;
    try {
        crypto::PinBlob blob;
        {
            const crypto::SecretBytes share = pinServerShare(answer);
            const crypto::KeyHandle wrapKey = crypto::pin::derivePinWrapKey(proof->pinKey, share);
            blob = crypto::pin::wrapVaultKeyForPin(keys->encKey, wrappedVaultKeyOf(vaultKeyRecord), wrapKey,
                                                   session.deviceId, pinSalt);
        }
        proof->pinKey.wipe();
        co_await m_deps.store->savePin(std::move(blob));
        saved = true;
    } catch (...) {
        // Reported below, after taking the server's share back.
        logSwallowedFailure(QStringLiteral("keeping the PIN record"));
    }
    proof->pinKey.wipe();
    if (!saved) {
        // The server would otherwise keep a share that no record on this device can use.
        [[maybe_unused]] const ApiResult disabled = co_await m_deps.api->pinDisable(session.token);
        co_return makeResult(QStringLiteral("error"));
    }
    if (SessionRecord* current = mutableSession(); current && current->deviceId == session.deviceId)
        current->hasPin = true;
    co_return makeResult();
}

QCoro::Task<EngineResult> VaultEngine::doUnlockWithPin(QString pin)
{
    computeStatus();
    const std::optional<SessionRecord> current = currentSession();
    if (!std::holds_alternative<LockedState>(m_state)) {
        if (current)
            co_return makeResult();
        co_return makeResult(QStringLiteral("signed_out"));
    }
    const SessionRecord session = *current;
    const quint64 generation = m_generation;
    auto forgetPin = [this, &session] {
        if (SessionRecord* held = mutableSession();
            held && std::holds_alternative<LockedState>(m_state) && held->deviceId == session.deviceId)
            held->hasPin = false;
    };

    const std::optional<crypto::PinBlob> entry = co_await m_deps.store->loadPin(session.deviceId);
    if (!entry) {
        forgetPin();
        co_return makeResult(kPinLocked);
    }

    const std::shared_ptr<PinKeyAndProof> proof = co_await derivePinKeyAndProof(pin, entry->pinSalt);
    if (!proof)
        co_return makeResult(QStringLiteral("error"));
    // A sign-out during the derivation took the token away; nothing should be sent with it.
    if (m_generation != generation)
        co_return makeResult();

    const ApiResult answer = co_await m_deps.api->pinUnlock(session.token, proof->pinAuthBase64);
    if (m_generation != generation)
        co_return makeResult();
    if (!answer.ok) {
        proof->pinKey.wipe();
        if (isUnauthorized(answer))
            co_return co_await expireSession();
        const QString key = toErrorKey(answer);
        if (key == kPinLocked) {
            // The server turned the PIN off after too many wrong tries: the record can never open again.
            co_await m_deps.store->deletePin(session.deviceId);
            forgetPin();
            co_return makeResult(key);
        }
        if (key == QStringLiteral("invalid_pin"))
            co_return makeResult(key, answer.attemptsLeft);
        co_return makeResult(key);
    }

    std::optional<crypto::KeyHandle> vaultKey;
    try {
        const crypto::SecretBytes share = pinServerShare(answer);
        const crypto::KeyHandle wrapKey = crypto::pin::derivePinWrapKey(proof->pinKey, share);
        vaultKey = crypto::pin::unwrapVaultKeyWithPin(wrapKey, *entry);
    } catch (...) {
        // The record stays: the share may have been damaged on the way rather than the record.
        logSwallowedFailure(QStringLiteral("unwrapping the vault key with the PIN"));
    }
    proof->pinKey.wipe();
    if (!vaultKey)
        co_return makeResult(QStringLiteral("error"));
    if (m_generation != generation)
        co_return makeResult();
    const std::optional<QJsonObject> noMeta;
    co_return co_await openVault(session, *vaultKey, generation, noMeta);
}

QCoro::Task<EngineResult> VaultEngine::doDisablePin()
{
    computeStatus();
    const std::optional<SessionRecord> session = currentSession();
    if (!session)
        co_return makeResult(QStringLiteral("signed_out"));

    const ApiResult answer = co_await m_deps.api->pinDisable(session->token);
    if (!answer.ok && isUnauthorized(answer))
        co_return co_await expireSession();
    // Off on this device whatever the server said: the user asked for it, and the master password remains.
    co_await m_deps.store->deletePin(session->deviceId);
    if (SessionRecord* current = mutableSession(); current && current->deviceId == session->deviceId)
        current->hasPin = false;
    if (answer.ok)
        co_return makeResult();
    co_return makeResult(toErrorKey(answer));
}

} // namespace tamrel::engine
