// Starting a session and opening the vault: sign-in, the second factor, the master-password unlock and the
// steps they share with the PIN and hello unlocks.

#include "engine/VaultEngine.h"

#include "engine/EngineLog.h"
#include "engine/ErrorKeys.h"
#include "engine/KeyDerivationTask.h"
#include "engine/OfflineCopyRecord.h"
#include "engine/StoreError.h"

#include <QJsonArray>

namespace tamrel::engine {
namespace {

// 300000 ms, or five minutes, added to now() when the two-factor state is made: a state made at
// 1000000 carries the limit 1300000.
constexpr qint64 kTwoFactorLifetimeMs = 5 * 60 * 1000;

const QString kPinMethod = QStringLiteral("pin");

// Gives the server's item list and the offline copy's list the same shape, for openVault and
// enterOffline.
QHash<QString, QJsonObject> recordsById(const QJsonArray& items)
{
    QHash<QString, QJsonObject> records;
    records.reserve(items.size());
    // A later record with the same id replaces an earlier one.
    for (const QJsonValue& item : items)
        records.insert(item.toObject().value(QStringLiteral("id")).toString(), item.toObject());
    return records;
}

} // namespace

// Ends in one of three ways: finishLogin when the server accepts the password alone, a
// TwoFactorState when it asks for more, or an error key. The server receives an authentication
// hash derived from the password; the encryption key derived with it stays here for unwrapping the
// vault key.
QCoro::Task<EngineResult> VaultEngine::doSignIn(SignInRequest request)
{
    co_await resetLocal(true);
    m_notice.reset();
    // Read after the reset, so that nothing the reset does to the counter is taken for a later
    // change. A different value after a wait means that another operation has replaced the state,
    // and this one must not write to it.
    const quint64 generation = m_generation;

    const ApiResult prelogin = co_await m_deps.api->prelogin(request.email);
    if (!prelogin.ok)
        co_return makeResult(toErrorKey(prelogin));

    const QJsonObject kdf = prelogin.object();
    // The password is moved out of the request here; the code below may use the other request
    // fields but not this one.
    QCoro::Task<std::shared_ptr<const DerivedAccountKeys>> derivation =
        deriveAccountKeys(std::move(request.password), kdf);
    const std::shared_ptr<const DerivedAccountKeys> keys = co_await derivation;
    if (!keys)
        co_return makeResult(QStringLiteral("error"));

    const LoginRequest loginRequest{request.email, keys->authHashBase64, request.deviceId, m_deps.deviceName(),
                                    request.replaceDevice};
    const ApiResult login = co_await m_deps.api->login(loginRequest);
    if (m_generation != generation)
        co_return makeResult();
    if (login.ok) {
        const QJsonObject answer = login.object();
        const QString token = answer.value(QStringLiteral("token")).toString();
        const QString deviceId = answer.value(QStringLiteral("deviceId")).toString();
        co_return co_await finishLogin(request.email, token, deviceId, keys->encKey, generation);
    }

    if (login.code == QStringLiteral("two_factor_required") && !login.ticket.isEmpty()) {
        // The result follows the order of the local list, not the server's, and drops names not in
        // it. An offer of email, other, pin becomes pin, email.
        QStringList methods;
        const QStringList offered = login.methods.value_or(QStringList());
        for (const QString& method :
             {kPinMethod, QStringLiteral("totp"), QStringLiteral("backup"), QStringLiteral("email")}) {
            if (offered.contains(method))
                methods.append(method);
        }
        if (methods.isEmpty())
            co_return makeResult(QStringLiteral("error"));
        // Answering with the PIN needs the salt from this device's stored entry, so the method is
        // withdrawn when there is none.
        if (methods.contains(kPinMethod)) {
            const bool pinStored = co_await hasPinEntry(request.deviceId);
            if (!pinStored)
                methods.removeAll(kPinMethod);
        }
        if (m_generation != generation)
            co_return makeResult();
        // The encryption key is kept with the ticket so that doSecondFactor can open the vault
        // without asking for the password again.
        m_state = std::make_shared<TwoFactorState>(TwoFactorState{request.email, login.ticket, methods, keys->encKey,
                                                                  now() + kTwoFactorLifetimeMs, request.deviceId});
        co_return makeResult();
    }
    co_return makeResult(toErrorKey(login));
}

// Turns the pending TwoFactorState into a session. A rejected answer generally leaves that state
// in place, so that the user can try again or pick another method with the same ticket.
QCoro::Task<EngineResult> VaultEngine::doSecondFactor(SecondFactorAnswer answer)
{
    computeStatus();
    const auto* current = std::get_if<std::shared_ptr<TwoFactorState>>(&m_state);
    if (!current)
        co_return makeResult(QStringLiteral("ticket_expired"));
    // A copy of the pointer, because current points into m_state, which may be replaced during the
    // waits below. The copy keeps the ticket and the encryption key alive until the end.
    const std::shared_ptr<TwoFactorState> twoFactor = *current;
    const quint64 generation = m_generation;

    std::optional<QString> pinAuth;
    // The PIN itself is not put into the request; a proof derived from it and the stored salt is.
    if (answer.pin) {
        std::optional<crypto::PinBlob> entry;
        if (twoFactor->deviceId)
            entry = co_await m_deps.store->loadPin(*twoFactor->deviceId);
        if (!entry) {
            // Changes the shared state, not a copy, so the PIN is no longer among the methods
            // afterwards. A state without a device id takes this path too.
            twoFactor->methods.removeAll(kPinMethod);
            co_return makeResult(QStringLiteral("pin_locked"));
        }
        const std::shared_ptr<const PinProof> proof = co_await derivePinProof(*answer.pin, entry->pinSalt);
        if (!proof)
            co_return makeResult(QStringLiteral("error"));
        pinAuth = proof->pinAuthBase64;
    }

    const SecondFactorRequest secondFactorRequest{twoFactor->ticket, answer.code,      answer.backupCode,
                                                  pinAuth,           answer.emailCode, answer.replaceDevice};
    const ApiResult result = co_await m_deps.api->secondFactor(secondFactorRequest);
    if (m_generation != generation)
        co_return makeResult();
    if (result.ok) {
        const QJsonObject session = result.object();
        const QString token = session.value(QStringLiteral("token")).toString();
        const QString deviceId = session.value(QStringLiteral("deviceId")).toString();
        co_return co_await finishLogin(twoFactor->email, token, deviceId, twoFactor->encKey, generation);
    }

    const QString key = toErrorKey(result);
    // The stored entry and the method stay, and the caller learns how many attempts are left.
    if (key == QStringLiteral("invalid_pin"))
        co_return makeResult(key, result.attemptsLeft);
    // The server no longer accepts this PIN, so the local entry is deleted and the method
    // withdrawn. The ticket and the remaining methods stay usable.
    if (key == QStringLiteral("pin_locked")) {
        if (twoFactor->deviceId)
            co_await m_deps.store->deletePin(*twoFactor->deviceId);
        twoFactor->methods.removeAll(kPinMethod);
        co_return makeResult(key);
    }
    // These two answers end the whole attempt, since no other method could succeed with this
    // ticket or account.
    if (key == QStringLiteral("ticket_expired") || key == QStringLiteral("account_suspended"))
        co_await resetLocal(false);
    co_return makeResult(key);
}

QCoro::Task<EngineResult> VaultEngine::doSendLoginEmailCode()
{
    computeStatus();
    const auto* current = std::get_if<std::shared_ptr<TwoFactorState>>(&m_state);
    // A missing two-factor state and a state that does not offer email give the caller the same
    // key.
    if (!current || !(*current)->methods.contains(QStringLiteral("email")))
        co_return makeResult(QStringLiteral("ticket_expired"));
    const ApiResult result = co_await m_deps.api->loginEmailCode((*current)->ticket);
    if (result.ok)
        co_return makeResult();
    const QString key = toErrorKey(result);
    if (key == QStringLiteral("ticket_expired"))
        co_await resetLocal(false);
    co_return makeResult(key);
}

// The common end of sign-in with and without a second factor. The session is stored before the
// vault key is requested, so a network failure after that does not cost the user the sign-in.
QCoro::Task<EngineResult> VaultEngine::finishLogin(QString email, QString token, QString deviceId,
                                                   crypto::KeyHandle encKey, quint64 generation)
{
    const StoredSession stored{token, email, deviceId};
    co_await m_deps.store->saveSession(stored);
    if (m_generation != generation)
        co_return makeResult();
    // The two false values are placeholders for the PIN and hello flags, which the next two
    // lookups fill in.
    SessionRecord session{email, token, deviceId, false, false};
    session.hasPin = co_await hasPinEntry(deviceId);
    session.hasHello = co_await hasHelloEntry(deviceId);
    co_return co_await unwrapAndOpen(session, encKey, generation);
}

// Serves both a new sign-in and an unlock with the master password. The fetched record has two
// uses: it holds the wrapped vault key, and it goes on to openVault as the metadata of the
// unlocked state.
QCoro::Task<EngineResult> VaultEngine::unwrapAndOpen(SessionRecord session, crypto::KeyHandle encKey,
                                                     quint64 generation)
{
    const ApiResult record = co_await m_deps.api->vaultKey(session.token);
    if (m_generation != generation)
        co_return makeResult();
    if (!record.ok) {
        if (isUnauthorized(record))
            co_return co_await expireSession();
        co_return lockWithError(session, toErrorKey(record));
    }
    const std::optional<crypto::KeyHandle> vaultKey = unwrapVaultKeyFromRecord(encKey, record.object());
    if (!vaultKey) {
        if (m_generation != generation)
            co_return makeResult();
        // A key that does not unwrap the record is reported as a wrong password, because encKey
        // was derived from it.
        co_return lockWithError(session, QStringLiteral("wrong_password"));
    }
    const QJsonObject meta = record.object();
    co_return co_await openVault(session, *vaultKey, generation, meta);
}

// Expects a vault key that is already unwrapped. It ends unlocked with the server's items,
// unlocked offline from the local copy, locked with an error, or with the session expired.
QCoro::Task<EngineResult> VaultEngine::openVault(SessionRecord session, crypto::KeyHandle vaultKey, quint64 generation,
                                                 std::optional<QJsonObject> meta)
{
    refreshAutoSave(session.token);
    const ApiResult items = co_await m_deps.api->items(session.token);
    if (m_generation != generation)
        co_return makeResult();
    if (!items.ok) {
        if (isUnauthorized(items))
            co_return co_await expireSession();
        std::optional<OfflineCopy> copy;
        // The copy is a substitute for an unreachable server. When the server answers with a
        // refusal, copy stays empty and the vault is locked with that error.
        if (items.isNetworkFailure()) {
            QCoro::Task<std::optional<OfflineCopy>> loading = loadMatchingCopy(session, CopyPart::Whole);
            copy = co_await loading;
        }
        if (m_generation != generation)
            co_return makeResult();
        // The items of the copy have to open before enterOffline reads them; otherwise the network
        // error is reported.
        if (copy && openOfflineCopyItems(*copy))
            co_return enterOffline(session, vaultKey, *copy);
        co_return lockWithError(session, toErrorKey(items));
    }

    auto unlocked = std::make_shared<UnlockedState>();
    unlocked->session = session;
    unlocked->vaultKey = vaultKey;
    unlocked->records = recordsById(items.object().value(QStringLiteral("items")).toArray());
    unlocked->revision = items.object().value(QStringLiteral("revision")).toInteger();
    // Counts as a sync, so an unforced sync within the next 30000 ms returns at once.
    unlocked->syncedAt = now();
    unlocked->meta = std::move(meta);
    // Published once the own records are complete, and before the loads below, because those write
    // their results only while isCurrent(unlocked) holds.
    m_state = unlocked;
    m_idle.unlocked(now());

    co_await loadShared(unlocked, generation);
    co_await loadFolderRecord(unlocked, generation);
    // Comes last so that the folder record just loaded is already in the state being saved. A
    // failed load of shared data or folders does not fail the unlock.
    co_await saveOfflineCopy(unlocked);
    co_return makeResult();
}

// Stores the record still encrypted; sections() opens it on demand. When the request fails, the
// earlier record stays. An answer without the field stores an undefined value, which openSections
// reads as an empty list.
QCoro::Task<> VaultEngine::loadFolderRecord(std::shared_ptr<UnlockedState> unlocked, quint64 generation)
{
    if (!m_deps.folders)
        co_return;
    const ApiResult answer = co_await m_deps.api->folders(unlocked->session.token);
    if (answer.ok && m_generation == generation && isCurrent(unlocked))
        unlocked->folders = answer.object().value(QStringLiteral("folders"));
}

QCoro::Task<std::optional<OfflineCopy>> VaultEngine::loadMatchingCopy(SessionRecord session, CopyPart part)
{
    if (!m_deps.cache)
        co_return std::nullopt;
    try {
        QCoro::Task<std::optional<OfflineCopy>> loading =
            part == CopyPart::KeyPart ? m_deps.cache->loadKeyPart() : m_deps.cache->load();
        std::optional<OfflineCopy> copy = co_await loading;
        if (copy && copy->deviceId == session.deviceId && copy->email == session.email)
            co_return copy;
    } catch (const StoreError&) {
        // An unreadable copy is no copy.
        logSwallowedFailure(QStringLiteral("reading the offline copy"));
    }
    co_return std::nullopt;
}

// Contains no wait, so the generation check made by the caller still holds when m_state is
// replaced.
EngineResult VaultEngine::enterOffline(const SessionRecord& session, const crypto::KeyHandle& vaultKey,
                                       const OfflineCopy& copy)
{
    auto unlocked = std::make_shared<UnlockedState>();
    unlocked->session = session;
    unlocked->vaultKey = vaultKey;
    unlocked->records = recordsById(copy.items);
    unlocked->revision = copy.revision;
    // Zero instead of now(), so that the minimum interval in sync() does not treat opening the
    // copy as a recent sync.
    unlocked->syncedAt = 0;
    unlocked->meta = copy.vaultKey;
    // Makes editSections refuse changes until a successful syncRun clears the flag.
    unlocked->offline = true;
    unlocked->folders = copy.folders;
    m_state = unlocked;
    m_idle.unlocked(now());
    return makeResult();
}

// The server's record supplies the derivation parameters, and the request also decides between the
// online and the offline path. Errors returned from here leave the LockedState as it is, so the
// user can try again.
QCoro::Task<EngineResult> VaultEngine::doUnlock(MasterPassword password)
{
    const std::optional<SessionRecord> current = currentSession();
    // Nothing to unlock: with a session the call ends without an error, otherwise the caller is
    // told that nobody is signed in.
    if (!std::holds_alternative<LockedState>(m_state)) {
        if (current)
            co_return makeResult();
        co_return makeResult(QStringLiteral("signed_out"));
    }
    const SessionRecord session = *current;
    const quint64 generation = m_generation;

    const ApiResult record = co_await m_deps.api->vaultKey(session.token);
    if (m_generation != generation)
        co_return makeResult();
    // Only an unreachable server leads to the copy. The password is moved away here, which is
    // sound because this branch returns before the derivation below.
    if (record.isNetworkFailure()) {
        QCoro::Task<EngineResult> offline = unlockOffline(session, std::move(password), generation);
        co_return co_await offline;
    }
    if (!record.ok) {
        if (isUnauthorized(record))
            co_return co_await expireSession();
        co_return makeResult(toErrorKey(record));
    }

    const QJsonObject kdf = record.object();
    QCoro::Task<std::shared_ptr<const DerivedAccountKeys>> derivation = deriveAccountKeys(std::move(password), kdf);
    const std::shared_ptr<const DerivedAccountKeys> keys = co_await derivation;
    if (!keys)
        co_return makeResult(QStringLiteral("error"));
    // The derivation is a wait like any request, and the vault may have been signed out or opened
    // in the meantime.
    if (m_generation != generation)
        co_return makeResult();
    co_return co_await unwrapAndOpen(session, keys->encKey, generation);
}

// The same steps as online, with the copy's vault-key record in place of the server's. Unwrapping
// that record is what tests the password, so a wrong one is noticed without the server.
QCoro::Task<EngineResult> VaultEngine::unlockOffline(SessionRecord session, MasterPassword password, quint64 generation)
{
    QCoro::Task<std::optional<OfflineCopy>> loading = loadMatchingCopy(session, CopyPart::KeyPart);
    std::optional<OfflineCopy> copy = co_await loading;
    // Without a usable copy, the failure that led here is what the user needs to know, so it is
    // reported as a network error.
    if (!copy)
        co_return makeResult(QStringLiteral("network"));
    QCoro::Task<std::shared_ptr<const DerivedAccountKeys>> derivation =
        deriveAccountKeys(std::move(password), copy->vaultKey);
    const std::shared_ptr<const DerivedAccountKeys> keys = co_await derivation;
    if (!keys)
        co_return makeResult(QStringLiteral("error"));
    if (m_generation != generation)
        co_return makeResult();
    const std::optional<crypto::KeyHandle> vaultKey = unwrapVaultKeyFromRecord(keys->encKey, copy->vaultKey);
    if (!vaultKey)
        co_return makeResult(QStringLiteral("wrong_password"));
    if (m_generation != generation)
        co_return makeResult();
    // The item records are read only now that the password proved right; damaged ones make the copy unusable.
    if (copy->itemsUnread) {
        QCoro::Task<std::optional<OfflineCopy>> loadingWhole = loadMatchingCopy(session, CopyPart::Whole);
        std::optional<OfflineCopy> whole = co_await loadingWhole;
        if (m_generation != generation)
            co_return makeResult();
        // Another process may have replaced the copy in between; the key just unwrapped opens only a copy
        // under the same vault-key record.
        if (!whole || whole->vaultKey != copy->vaultKey)
            co_return makeResult(QStringLiteral("network"));
        // The vault key unwrapped earlier stays valid for the new copy, since both hold the same
        // vault-key record.
        copy = std::move(whole);
    }
    if (!openOfflineCopyItems(*copy))
        co_return makeResult(QStringLiteral("network"));
    co_return enterOffline(session, *vaultKey, *copy);
}

} // namespace tamrel::engine
