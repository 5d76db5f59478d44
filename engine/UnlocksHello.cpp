// Unlocking with the platform key ("hello"). The vault key is wrapped under a key derived from the platform
// key's deterministic signature and a share that the server releases only to the signed-in device, so
// removing the device, turning hello off or replacing the platform key all end it at once.

#include "engine/Unlocks.h"

#include "crypto/CryptoError.h"
#include "crypto/Encoding.h"
#include "crypto/HelloCrypto.h"
#include "engine/EngineLog.h"
#include "engine/ErrorKeys.h"
#include "engine/KeyDerivationTask.h"
#include "engine/StoreError.h"

namespace tamrel::engine {
namespace {

crypto::SecretBytes helloServerShare(const ApiResult& answer)
{
    return crypto::base64ToSecretBytes(answer.object().value(QStringLiteral("serverShare")).toString());
}

// An unreadable entry is no entry.
QCoro::Task<std::optional<crypto::HelloBlob>> loadBlobOrNothing(std::shared_ptr<HelloProvider> hello, QString deviceId)
{
    try {
        std::optional<crypto::HelloBlob> blob = co_await hello->loadBlob(deviceId);
        co_return blob;
    } catch (const StoreError&) {
        logSwallowedFailure(QStringLiteral("reading the hello record"));
        co_return std::nullopt;
    }
}

} // namespace

QCoro::Task<> Unlocks::turnHelloOffLocally()
{
    try {
        co_await m_deps.hello->deleteBlob();
    } catch (const StoreError&) {
        // The entry no longer opens anything; a leftover is harmless.
        logSwallowedFailure(QStringLiteral("deleting the hello record"));
    }
    if (SessionRecord* current = m_session.mutableSession())
        current->hasHello = false;
}

QCoro::Task<EngineResult> Unlocks::setupHello(MasterPassword masterPassword)
{
    m_session.endExpiredTwoFactor();
    if (!m_deps.hello)
        co_return m_session.result(EngineError::HelloUnavailable);
    if (std::optional<EngineResult> refusal = refusalUnlessUnlocked())
        co_return *refusal;
    const SessionRecord session = m_session.unlocked()->session;
    const std::shared_ptr<HelloProvider> hello = m_deps.hello;

    const bool available = co_await hello->available();
    if (!available)
        co_return m_session.result(EngineError::HelloUnavailable);

    QCoro::Task<CheckedPassword> checking = checkMasterPassword(session, std::move(masterPassword));
    const CheckedPassword checked = co_await checking;
    if (checked.failure)
        co_return *checked.failure;
    const QJsonObject& vaultKeyRecord = checked.vaultKeyRecord;
    const std::shared_ptr<const DerivedAccountKeys>& keys = checked.keys;
    // Checked here so that a mistyped password never brings up the platform's prompt or reaches the server.
    if (!unwrapVaultKeyFromRecord(keys->encKey, vaultKeyRecord))
        co_return m_session.result(EngineError::WrongPassword);

    const bool created = co_await hello->createKey();
    if (!created)
        co_return m_session.result(EngineError::HelloCancelled);
    const QByteArray challenge = hello->challenge(session.deviceId);
    std::optional<crypto::SecretBytes> signature = co_await hello->sign(challenge);
    if (!signature)
        co_return m_session.result(EngineError::HelloCancelled);

    QCoro::Task<SessionAnswer> settingUp =
        m_session.call([&hello, &session, &keys] { return hello->setup(session.token, keys->authHashBase64); });
    const SessionAnswer answer = co_await settingUp;
    if (!answer.ok) {
        signature->wipe();
        co_return m_session.failure(answer);
    }

    bool saved = false;
    try {
        crypto::HelloBlob blob;
        {
            const crypto::SecretBytes share = helloServerShare(answer);
            const crypto::KeyHandle wrapKey = crypto::hello::deriveWrapKey(*signature, share);
            blob = crypto::hello::wrap(keys->encKey, wrappedVaultKeyOf(vaultKeyRecord), wrapKey, session.deviceId);
        }
        signature->wipe();
        co_await hello->saveBlob(std::move(blob));
        saved = true;
    } catch (const crypto::CryptoError&) {
        // Reported below, after turning hello off on the server again.
        logSwallowedFailure(QStringLiteral("wrapping the vault key for hello"));
    } catch (const StoreError&) {
        logSwallowedFailure(QStringLiteral("keeping the hello record"));
    }
    signature->wipe();
    if (!saved) {
        [[maybe_unused]] const ApiResult disabled = co_await hello->disable(session.token);
        co_return m_session.result(EngineError::Internal);
    }
    if (SessionRecord* current = m_session.mutableSession(); current && current->deviceId == session.deviceId)
        current->hasHello = true;
    co_return m_session.result();
}

QCoro::Task<EngineResult> Unlocks::unlockWithHello()
{
    m_session.endExpiredTwoFactor();
    if (!m_deps.hello)
        co_return m_session.result(EngineError::HelloUnavailable);
    if (std::optional<EngineResult> refusal = refusalUnlessLocked())
        co_return *refusal;
    const SessionRecord session = *m_session.current();
    const quint64 generation = m_session.generation();
    const std::shared_ptr<HelloProvider> hello = m_deps.hello;

    const std::optional<crypto::HelloBlob> blob = co_await loadBlobOrNothing(hello, session.deviceId);
    if (!blob) {
        co_await turnHelloOffLocally();
        co_return m_session.result(EngineError::HelloOff);
    }

    const QByteArray challenge = hello->challenge(session.deviceId);
    std::optional<crypto::SecretBytes> signature = co_await hello->sign(challenge);
    if (!signature)
        co_return m_session.result(EngineError::HelloCancelled);

    QCoro::Task<SessionAnswer> unlocking =
        m_session.call([&hello, &session] { return hello->unlock(session.token); }, generation);
    const SessionAnswer answer = co_await unlocking;
    if (std::optional<EngineResult> ended = endedMeanwhile(answer, generation)) {
        signature->wipe();
        co_return *ended;
    }
    if (!answer.ok) {
        signature->wipe();
        // 410: the server no longer holds a share for this device, so the entry can never open again.
        if (answer.status == 410) {
            co_await turnHelloOffLocally();
            co_return m_session.result(EngineError::HelloOff);
        }
        co_return m_session.result(engineErrorOf(answer));
    }

    std::optional<crypto::KeyHandle> vaultKey;
    try {
        const crypto::SecretBytes share = helloServerShare(answer);
        const crypto::KeyHandle wrapKey = crypto::hello::deriveWrapKey(*signature, share);
        vaultKey = crypto::hello::unwrap(wrapKey, *blob);
    } catch (const crypto::CryptoError&) {
        // Handled below: a different signature means the platform key was replaced.
        logSwallowedFailure(QStringLiteral("unwrapping the vault key with hello"));
    }
    signature->wipe();
    if (!vaultKey) {
        // The entry is useless with this platform key; the server's share for it goes too.
        [[maybe_unused]] const ApiResult disabled = co_await hello->disable(session.token);
        co_await turnHelloOffLocally();
        co_return m_session.result(EngineError::HelloOff);
    }
    co_return co_await openWithDeviceKey(session, *vaultKey, generation);
}

QCoro::Task<EngineResult> Unlocks::disableHello()
{
    m_session.endExpiredTwoFactor();
    const std::optional<SessionRecord> session = m_session.current();
    if (!session)
        co_return m_session.result(EngineError::SignedOut);

    std::optional<ApiResult> answer;
    if (m_deps.hello) {
        const std::shared_ptr<HelloProvider> hello = m_deps.hello;
        QCoro::Task<SessionAnswer> disabling =
            m_session.call([&hello, &session] { return hello->disable(session->token); });
        const SessionAnswer disabled = co_await disabling;
        if (disabled.expired)
            co_return m_session.failure(disabled);
        answer = disabled;
        // Off on this device whatever the server said; a store that cannot delete fails the operation.
        co_await hello->deleteBlob();
    }
    if (SessionRecord* current = m_session.mutableSession())
        current->hasHello = false;
    if (!answer || answer->ok)
        co_return m_session.result();
    co_return m_session.result(engineErrorOf(*answer));
}

} // namespace tamrel::engine
