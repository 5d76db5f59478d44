// Unlocking with the platform key ("hello"). The vault key is wrapped under a key derived from the platform
// key's deterministic signature and a share that the server releases only to the signed-in device, so
// removing the device, turning hello off or replacing the platform key all end it at once.

#include "engine/VaultEngine.h"

#include "crypto/Encoding.h"
#include "crypto/HelloCrypto.h"
#include "engine/EngineLog.h"
#include "engine/ErrorKeys.h"
#include "engine/KeyDerivationTask.h"
#include "engine/StoreError.h"
#include "engine/detail/RunExclusive.h"

namespace tamrel::engine {
namespace {

// "Unavailable" means no provider or no platform support, "cancelled" that no key or signature
// came back, and "off" that the entry was missing or useless and hello has been turned off on this
// device.
const QString kHelloUnavailable = QStringLiteral("hello_unavailable");
const QString kHelloCancelled = QStringLiteral("hello_cancelled");
const QString kHelloOff = QStringLiteral("hello_off");

// For successful answers. Both callers run it inside a try, so a share that cannot be decoded
// takes their failure path.
crypto::SecretBytes helloServerShare(const ApiResult& answer)
{
    return crypto::base64ToSecretBytes(answer.object().value(QStringLiteral("serverShare")).toString());
}

// An unreadable entry is no entry.
QCoro::Task<std::optional<crypto::HelloBlob>> loadBlobOrNothing(std::shared_ptr<HelloProvider> hello, QString deviceId)
{
    // The unlock takes an empty result as hello being off, so an unreadable record also ends with
    // hello turned off on this device.
    try {
        std::optional<crypto::HelloBlob> blob = co_await hello->loadBlob(deviceId);
        co_return blob;
    } catch (const StoreError&) {
        logSwallowedFailure(QStringLiteral("reading the hello record"));
        co_return std::nullopt;
    }
}

} // namespace

// The public methods take the busy guard; the matching do... methods hold the work and count on
// running under it.
QCoro::Task<EngineResult> VaultEngine::setupHello(MasterPassword masterPassword)
{
    return runExclusive([this, masterPassword = std::move(masterPassword)]() mutable {
        return doSetupHello(std::move(masterPassword));
    });
}

QCoro::Task<EngineResult> VaultEngine::unlockWithHello()
{
    return runExclusive([this] { return doUnlockWithHello(); });
}

QCoro::Task<EngineResult> VaultEngine::disableHello()
{
    return runExclusive([this] { return doDisableHello(); });
}

// Ends hello on this device without telling the server. Callers have checked that the provider
// exists.
QCoro::Task<> VaultEngine::turnHelloOffLocally()
{
    try {
        co_await m_deps.hello->deleteBlob();
    } catch (const StoreError&) {
        // The entry no longer opens anything; a leftover is harmless.
        logSwallowedFailure(QStringLiteral("deleting the hello record"));
    }
    // Looked up after the wait, since the session may have ended meanwhile. The flag goes even
    // when the delete failed, so hello is no longer offered.
    if (SessionRecord* current = mutableSession())
        current->hasHello = false;
}

// Goes from what costs nothing to what must be undone: local checks, the password, the platform
// key, the server's share, and the saved record last. hasHello turns true only once that record is
// kept.
QCoro::Task<EngineResult> VaultEngine::doSetupHello(MasterPassword masterPassword)
{
    computeStatus();
    if (!m_deps.hello)
        co_return makeResult(kHelloUnavailable);
    const auto* unlocked = std::get_if<std::shared_ptr<UnlockedState>>(&m_state);
    if (!unlocked) {
        if (std::holds_alternative<LockedState>(m_state))
            co_return makeResult(QStringLiteral("error"));
        co_return makeResult(QStringLiteral("signed_out"));
    }
    // `unlocked` points into m_state, which can change during any wait below, so the session is
    // copied here and the pointer is not used again.
    const SessionRecord session = (*unlocked)->session;
    const std::shared_ptr<HelloProvider> hello = m_deps.hello;

    const bool available = co_await hello->available();
    if (!available)
        co_return makeResult(kHelloUnavailable);

    // The record serves three times: as input to the key derivation, to check the password, and as
    // the source of the wrapped vault key kept in the hello record.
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
    // Checked here so that a mistyped password never brings up the platform's prompt or reaches the server.
    if (!unwrapVaultKeyFromRecord(keys->encKey, vaultKeyRecord))
        co_return makeResult(QStringLiteral("wrong_password"));

    const bool created = co_await hello->createKey();
    if (!created)
        co_return makeResult(kHelloCancelled);
    // The unlock builds its challenge from the device id in the same way. The same challenge gives
    // the same signature and so the same wrap key; a change to it would leave saved records that
    // no longer open.
    const QByteArray challenge = hello->challenge(session.deviceId);
    std::optional<crypto::SecretBytes> signature = co_await hello->sign(challenge);
    if (!signature)
        co_return makeResult(kHelloCancelled);

    // The server is sent the derived authentication hash; the password and encKey stay here.
    const ApiResult answer = co_await hello->setup(session.token, keys->authHashBase64);
    if (!answer.ok) {
        // Wiped first, so that the signature does not stay in memory while the session is being
        // expired.
        signature->wipe();
        if (isUnauthorized(answer))
            co_return co_await expireSession();
        co_return makeResult(toErrorKey(answer));
    }

    // A catch handler cannot co_await, so the outcome is carried out of the try in this flag and
    // the server is told afterwards.
    bool saved = false;
    try {
        crypto::HelloBlob blob;
        {
            const crypto::SecretBytes share = helloServerShare(answer);
            const crypto::KeyHandle wrapKey = crypto::hello::deriveWrapKey(*signature, share);
            // Takes in the key from the password and the wrapped vault key, so that an unlock
            // needs nothing but the wrap key and this record. The scope ends the share and the
            // wrap key before the wait for the store.
            blob = crypto::hello::wrap(keys->encKey, wrappedVaultKeyOf(vaultKeyRecord), wrapKey, session.deviceId);
        }
        signature->wipe();
        co_await hello->saveBlob(std::move(blob));
        saved = true;
    } catch (...) {
        // Reported below, after turning hello off on the server again.
        logSwallowedFailure(QStringLiteral("keeping the hello record"));
    }
    // Covers a throw before the wipe above.
    signature->wipe();
    if (!saved) {
        // Takes back the server's side, which would otherwise stay on for a device without a
        // record. Its answer changes nothing, as the setup has failed already.
        [[maybe_unused]] const ApiResult disabled = co_await hello->disable(session.token);
        co_return makeResult(QStringLiteral("error"));
    }
    // The waits leave room for a sign-out and a new sign-in; the flag must not land on a session
    // of another device id.
    if (SessionRecord* current = mutableSession(); current && current->deviceId == session.deviceId)
        current->hasHello = true;
    co_return makeResult();
}

// Combines three things: the record on this device, a fresh signature and the server's share.
// Losing one for good (no record, status 410, a failed unwrap) turns hello off here; a cancelled
// prompt or another server error leaves it on for another try.
QCoro::Task<EngineResult> VaultEngine::doUnlockWithHello()
{
    computeStatus();
    if (!m_deps.hello)
        co_return makeResult(kHelloUnavailable);
    const std::optional<SessionRecord> current = currentSession();
    // With a session but no lock the vault is open already, which counts as success.
    if (!std::holds_alternative<LockedState>(m_state)) {
        if (current)
            co_return makeResult();
        co_return makeResult(QStringLiteral("signed_out"));
    }
    const SessionRecord session = *current;
    // Taken before the first wait. If it was 7 and a lock makes it 8 while the prompt is showing,
    // the key is dropped and the vault stays locked.
    const quint64 generation = m_generation;
    const std::shared_ptr<HelloProvider> hello = m_deps.hello;

    const std::optional<crypto::HelloBlob> blob = co_await loadBlobOrNothing(hello, session.deviceId);
    if (!blob) {
        co_await turnHelloOffLocally();
        co_return makeResult(kHelloOff);
    }

    const QByteArray challenge = hello->challenge(session.deviceId);
    std::optional<crypto::SecretBytes> signature = co_await hello->sign(challenge);
    if (!signature)
        co_return makeResult(kHelloCancelled);

    const ApiResult answer = co_await hello->unlock(session.token);
    // Tested before the answer is read, so that an "unauthorized" meant for an old session cannot
    // expire a newer one.
    if (m_generation != generation)
        co_return makeResult();
    if (!answer.ok) {
        signature->wipe();
        if (isUnauthorized(answer))
            co_return co_await expireSession();
        // 410: the server no longer holds a share for this device, so the entry can never open again.
        if (answer.status == 410) {
            co_await turnHelloOffLocally();
            co_return makeResult(kHelloOff);
        }
        co_return makeResult(toErrorKey(answer));
    }

    std::optional<crypto::KeyHandle> vaultKey;
    try {
        const crypto::SecretBytes share = helloServerShare(answer);
        const crypto::KeyHandle wrapKey = crypto::hello::deriveWrapKey(*signature, share);
        vaultKey = crypto::hello::unwrap(wrapKey, *blob);
    } catch (...) {
        // Handled below: a different signature means the platform key was replaced.
        logSwallowedFailure(QStringLiteral("unwrapping the vault key with hello"));
    }
    signature->wipe();
    // Any exception above leads here, an undecodable share as much as a changed signature.
    if (!vaultKey) {
        // The entry is useless with this platform key; the server's share for it goes too.
        [[maybe_unused]] const ApiResult disabled = co_await hello->disable(session.token);
        co_await turnHelloOffLocally();
        co_return makeResult(kHelloOff);
    }
    if (m_generation != generation)
        co_return makeResult();
    // This path does not read the vault-key record, so there is none to hand on.
    const std::optional<QJsonObject> noMeta;
    co_return co_await openVault(session, *vaultKey, generation, noMeta);
}

// Needs just the session's token, so it works on a locked vault too.
QCoro::Task<EngineResult> VaultEngine::doDisableHello()
{
    computeStatus();
    const std::optional<SessionRecord> session = currentSession();
    if (!session)
        co_return makeResult(QStringLiteral("signed_out"));

    // Stays empty without a provider; there is then nothing to ask or delete, and clearing the
    // flag counts as success.
    std::optional<ApiResult> answer;
    if (m_deps.hello) {
        const std::shared_ptr<HelloProvider> hello = m_deps.hello;
        const ApiResult disabled = co_await hello->disable(session->token);
        if (!disabled.ok && isUnauthorized(disabled))
            co_return co_await expireSession();
        answer = disabled;
        // Off on this device whatever the server said; a store that cannot delete fails the operation.
        co_await hello->deleteBlob();
    }
    if (SessionRecord* current = mutableSession())
        current->hasHello = false;
    // A refusal is still reported although hello is off here: after a server error the record is
    // deleted and the flag is false, yet the caller gets the error key.
    if (!answer || answer->ok)
        co_return makeResult();
    co_return makeResult(toErrorKey(*answer));
}

} // namespace tamrel::engine
