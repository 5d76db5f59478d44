// Starting a session and opening the vault: sign-in, the second factor, the master-password unlock and the
// steps they share with the PIN and hello unlocks.

#include "engine/Unlocks.h"

#include "engine/EngineLog.h"
#include "engine/ErrorKeys.h"
#include "engine/KeyDerivationTask.h"
#include "engine/OfflineCopyRecord.h"
#include "engine/StoreError.h"

#include <QJsonArray>

namespace tamrel::engine {
namespace {

// Comes to 300000 ms, five minutes. signIn adds it to the session clock when it enters the
// two-factor state, so a state entered at 1000000 expires at 1300000.
constexpr qint64 kTwoFactorLifetimeMs = 5 * 60 * 1000;

// Compared with the method names in the server's answer, so the spelling has to stay the one the
// server uses.
const QString kPinMethod = QStringLiteral("pin");

// Keys the records by id exactly as spelled in the record. VaultData looks items up by the
// lower-cased id, so the ids are expected in lower case. Elements without a string id share the
// empty key, and the last of them stays.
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

Unlocks::Unlocks(const EngineDependencies& dependencies, EngineSession& session, VaultData& data)
    : m_deps(dependencies), m_session(session), m_data(data)
{}

// Guard for the unlocks: nullopt means go on, a value is the finished answer. A session that
// exists but is not locked gets the plain result without an error, since there is nothing left to
// open; with no session at all the answer is SignedOut.
std::optional<EngineResult> Unlocks::refusalUnlessLocked()
{
    if (m_session.isLocked())
        return std::nullopt;
    if (m_session.current())
        return m_session.result();
    return m_session.result(EngineError::SignedOut);
}

// To be called after a session call has been awaited. Expiry is tested first, so an expired answer
// goes through failure() even if the generation has changed too. Other failures, a network failure
// among them, give nullopt, so the caller still has to test the answer's ok.
std::optional<EngineResult> Unlocks::endedMeanwhile(const SessionAnswer& answer, quint64 generation) const
{
    if (answer.expired)
        return m_session.failure(answer);
    if (m_session.generation() != generation)
        return m_session.result();
    return std::nullopt;
}

// Counterpart of refusalUnlessLocked. It tells a locked session (Failed) from a missing one
// (SignedOut), the same split VaultData makes when it refuses a write.
std::optional<EngineResult> Unlocks::refusalUnlessUnlocked()
{
    if (m_session.unlocked())
        return std::nullopt;
    return m_session.result(m_session.isLocked() ? EngineError::Failed : EngineError::SignedOut);
}

// Derives the account keys from the password and the parameters in the server's vault-key record,
// and returns both. It does not unwrap the vault key, so a wrong password is not reported here;
// that shows when the caller uses the keys on the record. No generation is checked either.
QCoro::Task<Unlocks::CheckedPassword> Unlocks::checkMasterPassword(SessionRecord session, MasterPassword password)
{
    CheckedPassword checked;
    // The lambda borrows `session` by reference. That holds because the parameter is taken by
    // value and lives in this coroutine's frame until after the await.
    QCoro::Task<SessionAnswer> reading =
        m_session.call([this, &session] { return m_deps.api->vaultKey(session.token); });
    const SessionAnswer record = co_await reading;
    if (!record.ok) {
        checked.failure = m_session.failure(record);
        co_return checked;
    }
    checked.vaultKeyRecord = record.object();
    QCoro::Task<std::shared_ptr<const DerivedAccountKeys>> derivation =
        deriveAccountKeys(std::move(password), checked.vaultKeyRecord);
    checked.keys = co_await derivation;
    if (!checked.keys)
        checked.failure = m_session.result(EngineError::Failed);
    co_return checked;
}

// Derives the keys with the account's own parameters from prelogin, logs in, and then either
// finishes the login or parks it in the two-factor state. Local state is reset before the first
// request, so a sign-in that fails later does not bring the earlier session back.
QCoro::Task<EngineResult> Unlocks::signIn(SignInRequest request)
{
    co_await m_session.resetLocal(true);
    m_session.clearNotice();
    // Read after the reset, so that only changes made from here on count as an interruption.
    const quint64 generation = m_session.generation();

    const ApiResult prelogin = co_await m_deps.api->prelogin(request.email);
    if (!prelogin.ok)
        co_return m_session.result(engineErrorOf(prelogin));

    const QJsonObject kdf = prelogin.object();
    QCoro::Task<std::shared_ptr<const DerivedAccountKeys>> derivation =
        deriveAccountKeys(std::move(request.password), kdf);
    const std::shared_ptr<const DerivedAccountKeys> keys = co_await derivation;
    if (!keys)
        co_return m_session.result(EngineError::Failed);

    // The request carries the derived authentication hash, not the password. encKey stays on this
    // side and is used later to unwrap the vault key.
    const LoginRequest loginRequest{request.email, keys->authHashBase64, request.deviceId, m_deps.deviceName(),
                                    request.replaceDevice};
    const ApiResult login = co_await m_deps.api->login(loginRequest);
    // One check covers the waits for prelogin, derivation and login. It has to come before
    // finishLogin, which writes the session to the store.
    if (m_session.generation() != generation)
        co_return m_session.result();
    if (login.ok) {
        QCoro::Task<EngineResult> finishing = finishLogin(request.email, login.object(), keys->encKey, generation);
        co_return co_await finishing;
    }

    // Without a ticket the second step would have nothing to identify this login, so such an
    // answer falls through to the plain error.
    if (login.code == QStringLiteral("two_factor_required") && !login.ticket.isEmpty()) {
        QStringList methods;
        const QStringList offered = login.methods.value_or(QStringList());
        // Walks the methods known here, not those offered, which fixes the order and drops unknown
        // names: an offer of email, sms, totp becomes totp, email.
        for (const QString& method :
             {kPinMethod, QStringLiteral("totp"), QStringLiteral("backup"), QStringLiteral("email")}) {
            if (offered.contains(method))
                methods.append(method);
        }
        if (methods.isEmpty())
            co_return m_session.result(EngineError::Failed);
        if (methods.contains(kPinMethod)) {
            // The PIN proof needs the salt from the entry stored for this device, so without an
            // entry the PIN is not offered.
            const bool pinStored = co_await m_session.hasPinEntry(request.deviceId);
            if (!pinStored)
                methods.removeAll(kPinMethod);
        }
        if (m_session.generation() != generation)
            co_return m_session.result();
        // Keeps encKey with the ticket, so that finishing after the second factor needs neither
        // the password nor another derivation.
        m_session.enterTwoFactor(
            std::make_shared<TwoFactorState>(TwoFactorState{request.email, login.ticket, methods, keys->encKey,
                                                            m_session.now() + kTwoFactorLifetimeMs, request.deviceId}));
        co_return m_session.result();
    }
    co_return m_session.result(engineErrorOf(login));
}

// Answers the pending two-factor state with a code or a PIN proof. The shared pointer keeps that
// state alive across the waits, even if the session drops it meanwhile.
QCoro::Task<EngineResult> Unlocks::secondFactor(SecondFactorAnswer answer)
{
    // Comes before the state is read, so an outdated ticket ends in TicketExpired without a
    // request.
    m_session.endExpiredTwoFactor();
    const std::shared_ptr<TwoFactorState> twoFactor = m_session.twoFactor();
    if (!twoFactor)
        co_return m_session.result(EngineError::TicketExpired);
    const quint64 generation = m_session.generation();

    std::optional<QString> pinAuth;
    if (answer.pin) {
        std::optional<crypto::PinBlob> entry;
        if (twoFactor->deviceId)
            entry = co_await m_deps.store->loadPin(*twoFactor->deviceId);
        // No entry means no salt to derive from. The method is struck from the state before the
        // result is built, and the ticket stays usable for the other methods.
        if (!entry) {
            twoFactor->methods.removeAll(kPinMethod);
            co_return m_session.result(EngineError::PinLocked);
        }
        const std::shared_ptr<const PinProof> proof = co_await derivePinProof(*answer.pin, entry->pinSalt);
        if (!proof)
            co_return m_session.result(EngineError::Failed);
        pinAuth = proof->pinAuthBase64;
    }

    const SecondFactorRequest secondFactorRequest{twoFactor->ticket, answer.code,      answer.backupCode,
                                                  pinAuth,           answer.emailCode, answer.replaceDevice};
    const ApiResult result = co_await m_deps.api->secondFactor(secondFactorRequest);
    if (m_session.generation() != generation)
        co_return m_session.result();
    if (result.ok) {
        QCoro::Task<EngineResult> finishing =
            finishLogin(twoFactor->email, result.object(), twoFactor->encKey, generation);
        co_return co_await finishing;
    }

    const EngineError key = engineErrorOf(result);
    // The entry and the state both stay, so the PIN can be tried again; the result carries the
    // attempts left.
    if (key == EngineError::InvalidPin)
        co_return m_session.result(key, result.attemptsLeft);
    // The stored entry is of no more use once the server has locked the PIN, so it is deleted and
    // the method struck. The login itself goes on with the remaining methods.
    if (key == EngineError::PinLocked) {
        if (twoFactor->deviceId)
            co_await m_deps.store->deletePin(*twoFactor->deviceId);
        twoFactor->methods.removeAll(kPinMethod);
        co_return m_session.result(key);
    }
    // These two errors end the login attempt. Others, such as a mistyped code, leave the
    // two-factor state in place for another try.
    if (key == EngineError::TicketExpired || key == EngineError::AccountSuspended)
        co_await m_session.resetLocal(false);
    co_return m_session.result(key);
}

// Email not being among the methods is answered like a missing state, with TicketExpired. After a
// failure other than an expired ticket the state stays, so the code can be requested again.
QCoro::Task<EngineResult> Unlocks::sendLoginEmailCode()
{
    m_session.endExpiredTwoFactor();
    const std::shared_ptr<TwoFactorState> twoFactor = m_session.twoFactor();
    if (!twoFactor || !twoFactor->methods.contains(QStringLiteral("email")))
        co_return m_session.result(EngineError::TicketExpired);
    const ApiResult result = co_await m_deps.api->loginEmailCode(twoFactor->ticket);
    if (result.ok)
        co_return m_session.result();
    const EngineError key = engineErrorOf(result);
    if (key == EngineError::TicketExpired)
        co_await m_session.resetLocal(false);
    co_return m_session.result(key);
}

// Common end of signIn and secondFactor. The session is stored before the vault is opened, so when
// opening fails the user is left with a locked session and not back at the sign-in.
QCoro::Task<EngineResult> Unlocks::finishLogin(QString email, QJsonObject answer, crypto::KeyHandle encKey,
                                               quint64 generation)
{
    const QString token = answer.value(QStringLiteral("token")).toString();
    const QString deviceId = answer.value(QStringLiteral("deviceId")).toString();
    const StoredSession stored{token, email, deviceId};
    co_await m_deps.store->saveSession(stored);
    if (m_session.generation() != generation)
        co_return m_session.result();
    SessionRecord session{email, token, deviceId, false, false};
    session.hasPin = co_await m_session.hasPinEntry(deviceId);
    session.hasHello = co_await m_session.hasHelloEntry(deviceId);
    co_return co_await unwrapAndOpen(session, encKey, generation);
}

// Reads the vault-key record itself, because finishLogin arrives with encKey alone; on the way
// from unlock it is therefore the second read. Failures other than an ended session go through
// lockWithError, which keeps the session.
QCoro::Task<EngineResult> Unlocks::unwrapAndOpen(SessionRecord session, crypto::KeyHandle encKey, quint64 generation)
{
    QCoro::Task<SessionAnswer> reading =
        m_session.call([this, &session] { return m_deps.api->vaultKey(session.token); }, generation);
    const SessionAnswer record = co_await reading;
    if (std::optional<EngineResult> ended = endedMeanwhile(record, generation))
        co_return *ended;
    if (!record.ok)
        co_return m_session.lockWithError(session, engineErrorOf(record));
    // This is where a wrong password shows: keys derived from it do not unwrap the record.
    const std::optional<crypto::KeyHandle> vaultKey = unwrapVaultKeyFromRecord(encKey, record.object());
    if (!vaultKey) {
        if (m_session.generation() != generation)
            co_return m_session.result();
        co_return m_session.lockWithError(session, EngineError::WrongPassword);
    }
    const QJsonObject meta = record.object();
    co_return co_await openVault(session, *vaultKey, generation, meta);
}

// Last step of the online ways in, once the vault key is known. It fetches the items, publishes
// the unlocked state and then loads the rest.
QCoro::Task<EngineResult> Unlocks::openVault(SessionRecord session, crypto::KeyHandle vaultKey, quint64 generation,
                                             std::optional<QJsonObject> meta)
{
    m_session.refreshAutoSave(session.token);
    QCoro::Task<SessionAnswer> reading =
        m_session.call([this, &session] { return m_deps.api->items(session.token); }, generation);
    const SessionAnswer items = co_await reading;
    if (std::optional<EngineResult> ended = endedMeanwhile(items, generation))
        co_return *ended;
    if (!items.ok) {
        std::optional<OfflineCopy> copy;
        // Only an unreachable server leads to the offline copy. A refusal that the server did send
        // leaves `copy` empty and locks the session with that error.
        if (items.isNetworkFailure()) {
            QCoro::Task<std::optional<OfflineCopy>> loading = loadMatchingCopy(session, CopyPart::Whole);
            copy = co_await loading;
        }
        if (m_session.generation() != generation)
            co_return m_session.result();
        if (copy && openOfflineCopyItems(*copy))
            co_return enterOffline(session, vaultKey, *copy);
        co_return m_session.lockWithError(session, engineErrorOf(items));
    }

    auto unlocked = std::make_shared<UnlockedState>();
    unlocked->session = session;
    unlocked->vaultKey = vaultKey;
    unlocked->records = recordsById(items.object().value(QStringLiteral("items")).toArray());
    unlocked->revision = items.object().value(QStringLiteral("revision")).toInteger();
    unlocked->syncedAt = m_session.now();
    unlocked->meta = std::move(meta);
    // The state is filled before it is published, and published before the loads below, so the
    // user's own items are there while those still wait.
    m_session.enterUnlocked(unlocked);

    co_await m_data.loadShared(unlocked, generation);
    co_await m_data.loadFolderRecord(unlocked, generation);
    // Written last, after both loads have run on the same state.
    co_await m_data.saveOfflineCopy(unlocked);
    co_return m_session.result();
}

// For unlocks that already hold the vault key and so need no derivation. The caller passes the
// generation it read before its own waits, and it is checked before any request goes out.
QCoro::Task<EngineResult> Unlocks::openWithDeviceKey(SessionRecord session, crypto::KeyHandle vaultKey,
                                                     quint64 generation)
{
    if (m_session.generation() != generation)
        co_return m_session.result();
    // The vault-key record is fetched later, when the offline copy is written.
    const std::optional<QJsonObject> noMeta;
    co_return co_await openVault(session, vaultKey, generation, noMeta);
}

// Missing cache, missing copy, unreadable copy and a copy of another account all come back as
// nullopt, so callers cannot tell them apart. KeyPart asks for the part needed to check a
// password, with the items possibly left unread.
QCoro::Task<std::optional<OfflineCopy>> Unlocks::loadMatchingCopy(SessionRecord session, CopyPart part)
{
    if (!m_deps.cache)
        co_return std::nullopt;
    try {
        QCoro::Task<std::optional<OfflineCopy>> loading =
            part == CopyPart::KeyPart ? m_deps.cache->loadKeyPart() : m_deps.cache->load();
        std::optional<OfflineCopy> copy = co_await loading;
        // Both must match: a copy left by another account or another device registration must not
        // be opened under this session.
        if (copy && copy->deviceId == session.deviceId && copy->email == session.email)
            co_return copy;
    } catch (const StoreError&) {
        // An unreadable copy is no copy.
        logSwallowedFailure(QStringLiteral("reading the offline copy"));
    }
    co_return std::nullopt;
}

// Expects a copy whose items openOfflineCopyItems has accepted. It does not wait anywhere, so the
// generation check made by the caller still holds when the state is published.
EngineResult Unlocks::enterOffline(const SessionRecord& session, const crypto::KeyHandle& vaultKey,
                                   const OfflineCopy& copy)
{
    auto unlocked = std::make_shared<UnlockedState>();
    unlocked->session = session;
    unlocked->vaultKey = vaultKey;
    unlocked->records = recordsById(copy.items);
    unlocked->revision = copy.revision;
    unlocked->syncedAt = 0;
    unlocked->meta = copy.vaultKey;
    // Makes VaultData refuse saving, deleting and adding logins with the Offline error.
    unlocked->offline = true;
    unlocked->folders = copy.folders;
    m_session.enterUnlocked(unlocked);
    return m_session.result();
}

QCoro::Task<EngineResult> Unlocks::unlock(MasterPassword password)
{
    if (std::optional<EngineResult> refusal = refusalUnlessLocked())
        co_return *refusal;
    // Safe to dereference only after the guard above; the copy stays valid if the session changes
    // during the waits.
    const SessionRecord session = *m_session.current();
    const quint64 generation = m_session.generation();

    QCoro::Task<SessionAnswer> reading =
        m_session.call([this, &session] { return m_deps.api->vaultKey(session.token); }, generation);
    const SessionAnswer record = co_await reading;
    if (std::optional<EngineResult> ended = endedMeanwhile(record, generation))
        co_return *ended;
    // Branches before the password is moved, so exactly one of the two paths consumes it.
    if (record.isNetworkFailure()) {
        QCoro::Task<EngineResult> offline = unlockOffline(session, std::move(password), generation);
        co_return co_await offline;
    }
    if (!record.ok)
        co_return m_session.failure(record);

    const QJsonObject kdf = record.object();
    QCoro::Task<std::shared_ptr<const DerivedAccountKeys>> derivation = deriveAccountKeys(std::move(password), kdf);
    const std::shared_ptr<const DerivedAccountKeys> keys = co_await derivation;
    if (!keys)
        co_return m_session.result(EngineError::Failed);
    if (m_session.generation() != generation)
        co_return m_session.result();
    co_return co_await unwrapAndOpen(session, keys->encKey, generation);
}

// Checks the password against the copy's own vault-key record. Without a usable copy the answer is
// Network, the reason for coming here, and the session stays locked.
QCoro::Task<EngineResult> Unlocks::unlockOffline(SessionRecord session, MasterPassword password, quint64 generation)
{
    QCoro::Task<std::optional<OfflineCopy>> loading = loadMatchingCopy(session, CopyPart::KeyPart);
    std::optional<OfflineCopy> copy = co_await loading;
    if (!copy)
        co_return m_session.result(EngineError::Network);
    QCoro::Task<std::shared_ptr<const DerivedAccountKeys>> derivation =
        deriveAccountKeys(std::move(password), copy->vaultKey);
    const std::shared_ptr<const DerivedAccountKeys> keys = co_await derivation;
    if (!keys)
        co_return m_session.result(EngineError::Failed);
    if (m_session.generation() != generation)
        co_return m_session.result();
    const std::optional<crypto::KeyHandle> vaultKey = unwrapVaultKeyFromRecord(keys->encKey, copy->vaultKey);
    if (!vaultKey)
        co_return m_session.result(EngineError::WrongPassword);
    if (m_session.generation() != generation)
        co_return m_session.result();
    // The item records are read only now that the password proved right; damaged ones make the copy unusable.
    if (copy->itemsUnread) {
        QCoro::Task<std::optional<OfflineCopy>> loadingWhole = loadMatchingCopy(session, CopyPart::Whole);
        std::optional<OfflineCopy> whole = co_await loadingWhole;
        if (m_session.generation() != generation)
            co_return m_session.result();
        // Another process may have replaced the copy in between; the key just unwrapped opens only a copy
        // under the same vault-key record.
        if (!whole || whole->vaultKey != copy->vaultKey)
            co_return m_session.result(EngineError::Network);
        copy = std::move(whole);
    }
    // Must succeed before enterOffline, which takes over the items and folders as they stand.
    if (!openOfflineCopyItems(*copy))
        co_return m_session.result(EngineError::Network);
    co_return enterOffline(session, *vaultKey, *copy);
}

} // namespace tamrel::engine
