// Unlocking with a four-digit PIN. The device keeps the vault key wrapped under a key that needs both the
// PIN and a share that the server releases only to a correct PIN, so the server can count wrong tries.

#include "engine/Unlocks.h"

#include "crypto/CryptoError.h"
#include "crypto/Encoding.h"
#include "crypto/PinCrypto.h"
#include "engine/EngineLog.h"
#include "engine/ErrorKeys.h"
#include "engine/KeyDerivationTask.h"
#include "engine/StoreError.h"

namespace tamrel::engine {
namespace {

// Decoded straight into a wiped buffer: the share is half of the key that opens the vault.
crypto::SecretBytes pinServerShare(const ApiResult& answer)
{
    return crypto::base64ToSecretBytes(answer.object().value(QStringLiteral("serverShare")).toString());
}

} // namespace

QCoro::Task<EngineResult> Unlocks::setupPin(MasterPassword masterPassword, QString pin)
{
    m_session.endExpiredTwoFactor();
    if (std::optional<EngineResult> refusal = refusalUnlessUnlocked())
        co_return *refusal;
    const SessionRecord session = m_session.unlocked()->session;

    QCoro::Task<CheckedPassword> checking = checkMasterPassword(session, std::move(masterPassword));
    const CheckedPassword checked = co_await checking;
    if (checked.failure)
        co_return *checked.failure;
    const QJsonObject& vaultKeyRecord = checked.vaultKeyRecord;
    const std::shared_ptr<const DerivedAccountKeys>& keys = checked.keys;

    const QByteArray pinSalt = crypto::pin::generatePinSalt();
    const std::shared_ptr<PinKeyAndProof> proof = co_await derivePinKeyAndProof(pin, pinSalt);
    if (!proof)
        co_return m_session.result(EngineError::Failed);

    auto setUp = [this, &session, &keys, &proof] {
        return m_deps.api->pinSetup(session.token, keys->authHashBase64, proof->pinAuthBase64);
    };
    QCoro::Task<SessionAnswer> settingUp = m_session.call(setUp);
    SessionAnswer answer = co_await settingUp;
    if (!answer.ok && answer.code == QStringLiteral("pin_exists")) {
        // The server still holds a PIN this device no longer has (a lost store entry): replace it, once.
        [[maybe_unused]] const ApiResult disabled = co_await m_deps.api->pinDisable(session.token);
        QCoro::Task<SessionAnswer> retrying = m_session.call(setUp);
        const SessionAnswer retried = co_await retrying;
        answer = retried;
    }
    if (!answer.ok) {
        proof->pinKey.wipe();
        co_return m_session.failure(answer);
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
    } catch (const crypto::CryptoError&) {
        // Reported below, after taking the server's share back.
        logSwallowedFailure(QStringLiteral("wrapping the vault key for the PIN"));
    } catch (const StoreError&) {
        logSwallowedFailure(QStringLiteral("keeping the PIN record"));
    }
    proof->pinKey.wipe();
    if (!saved) {
        // The server would otherwise keep a share that no record on this device can use.
        [[maybe_unused]] const ApiResult disabled = co_await m_deps.api->pinDisable(session.token);
        co_return m_session.result(EngineError::Internal);
    }
    if (SessionRecord* current = m_session.mutableSession(); current && current->deviceId == session.deviceId)
        current->hasPin = true;
    co_return m_session.result();
}

QCoro::Task<EngineResult> Unlocks::unlockWithPin(QString pin)
{
    m_session.endExpiredTwoFactor();
    if (std::optional<EngineResult> refusal = refusalUnlessLocked())
        co_return *refusal;
    const SessionRecord session = *m_session.current();
    const quint64 generation = m_session.generation();
    auto forgetPin = [this, &session] {
        if (SessionRecord* held = m_session.mutableSession();
            held && m_session.isLocked() && held->deviceId == session.deviceId)
            held->hasPin = false;
    };

    const std::optional<crypto::PinBlob> entry = co_await m_deps.store->loadPin(session.deviceId);
    if (!entry) {
        forgetPin();
        co_return m_session.result(EngineError::PinLocked);
    }

    const std::shared_ptr<PinKeyAndProof> proof = co_await derivePinKeyAndProof(pin, entry->pinSalt);
    if (!proof)
        co_return m_session.result(EngineError::Failed);
    // A sign-out during the derivation took the token away; nothing should be sent with it.
    if (m_session.generation() != generation)
        co_return m_session.result();

    QCoro::Task<SessionAnswer> unlocking = m_session.call(
        [this, &session, &proof] { return m_deps.api->pinUnlock(session.token, proof->pinAuthBase64); }, generation);
    const SessionAnswer answer = co_await unlocking;
    if (std::optional<EngineResult> ended = endedMeanwhile(answer, generation)) {
        proof->pinKey.wipe();
        co_return *ended;
    }
    if (!answer.ok) {
        proof->pinKey.wipe();
        const EngineError key = engineErrorOf(answer);
        if (key == EngineError::PinLocked) {
            // The server turned the PIN off after too many wrong tries: the record can never open again.
            co_await m_deps.store->deletePin(session.deviceId);
            forgetPin();
            co_return m_session.result(key);
        }
        if (key == EngineError::InvalidPin)
            co_return m_session.result(key, answer.attemptsLeft);
        co_return m_session.result(key);
    }

    std::optional<crypto::KeyHandle> vaultKey;
    try {
        const crypto::SecretBytes share = pinServerShare(answer);
        const crypto::KeyHandle wrapKey = crypto::pin::derivePinWrapKey(proof->pinKey, share);
        vaultKey = crypto::pin::unwrapVaultKeyWithPin(wrapKey, *entry);
    } catch (const crypto::CryptoError&) {
        // The record stays: the share may have been damaged on the way rather than the record.
        logSwallowedFailure(QStringLiteral("unwrapping the vault key with the PIN"));
    }
    proof->pinKey.wipe();
    if (!vaultKey)
        co_return m_session.result(EngineError::Failed);
    co_return co_await openWithDeviceKey(session, *vaultKey, generation);
}

QCoro::Task<EngineResult> Unlocks::disablePin()
{
    m_session.endExpiredTwoFactor();
    const std::optional<SessionRecord> session = m_session.current();
    if (!session)
        co_return m_session.result(EngineError::SignedOut);

    QCoro::Task<SessionAnswer> disabling =
        m_session.call([this, &session] { return m_deps.api->pinDisable(session->token); });
    const SessionAnswer answer = co_await disabling;
    if (answer.expired)
        co_return m_session.failure(answer);
    // Off on this device whatever the server said: the user asked for it, and the master password remains.
    co_await m_deps.store->deletePin(session->deviceId);
    if (SessionRecord* current = m_session.mutableSession(); current && current->deviceId == session->deviceId)
        current->hasPin = false;
    if (answer.ok)
        co_return m_session.result();
    co_return m_session.result(engineErrorOf(answer));
}

} // namespace tamrel::engine
