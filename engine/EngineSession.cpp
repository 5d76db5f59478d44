/*
 * Runs the session through its states and keeps the idle deadline, the generation and the stores
 * in step with them. The state is one variant, and the queries read it without changing it. Locks
 * and resets move the generation first, so that asynchronous work begun earlier can see that it is
 * stale, then drop what memory holds, then tell the listener. Resets go on to the stores, which
 * are asynchronous; by then the state already reads as signed out.
 */
#include "engine/EngineSession.h"

#include "engine/EngineLog.h"
#include "engine/StoreError.h"

namespace tamrel::engine {

// The dependencies are held by reference, so they must outlive the session.
EngineSession::EngineSession(const EngineDependencies& dependencies) : m_deps(dependencies), m_idle(dependencies.idleMs)
{}

EngineStatus EngineSession::status() const
{
    EngineStatus status;
    auto fillSession = [&status](const SessionRecord& session) {
        status.email = session.email;
        status.deviceId = session.deviceId;
        status.pin = session.hasPin;
        status.hello = session.hasHello;
    };
    // Read once and used by both branches below, so the clock cannot pass the deadline between two
    // checks and leave the status with no matching case.
    const std::shared_ptr<TwoFactorState> twoFactor = this->twoFactor();
    if (std::holds_alternative<SignedOutState>(m_state) ||
        (std::holds_alternative<std::shared_ptr<TwoFactorState>>(m_state) && !twoFactor)) {
        status.state = SessionState::SignedOut;
        status.notice = m_notice;
    } else if (twoFactor) {
        status.state = SessionState::TwoFactor;
        status.email = twoFactor->email;
        status.methods = twoFactor->methods;
    } else if (const auto* locked = std::get_if<LockedState>(&m_state)) {
        status.state = SessionState::Locked;
        fillSession(locked->session);
    } else if (const auto* unlocked = std::get_if<std::shared_ptr<UnlockedState>>(&m_state)) {
        status.state = SessionState::Unlocked;
        fillSession((*unlocked)->session);
        status.lockAt = m_idle.lockAt();
        status.itemCount = (*unlocked)->records.size();
        status.offline = (*unlocked)->offline;
    }
    return status;
}

EngineResult EngineSession::result(std::optional<EngineError> error, std::optional<qint64> attemptsLeft) const
{
    return {status(), error, attemptsLeft};
}

EngineResult EngineSession::failure(const SessionAnswer& answer) const
{
    return result(answer.expired ? EngineError::SignedOut : engineErrorOf(answer));
}

std::shared_ptr<UnlockedState> EngineSession::unlocked() const
{
    const auto* unlocked = std::get_if<std::shared_ptr<UnlockedState>>(&m_state);
    return unlocked ? *unlocked : nullptr;
}

// The deadline itself counts as passed, matching the `>=` in endTwoFactorBy(). With expiresAt
// 5000, the step is live at 4999 and gone at 5000.
std::shared_ptr<TwoFactorState> EngineSession::twoFactor() const
{
    const auto* twoFactor = std::get_if<std::shared_ptr<TwoFactorState>>(&m_state);
    return twoFactor && now() < (*twoFactor)->expiresAt ? *twoFactor : nullptr;
}

std::optional<SessionRecord> EngineSession::current() const
{
    if (const auto* locked = std::get_if<LockedState>(&m_state))
        return locked->session;
    if (const auto* unlocked = std::get_if<std::shared_ptr<UnlockedState>>(&m_state))
        return (*unlocked)->session;
    return std::nullopt;
}

// Points into the current state, or is null when there is no session. The next state change may
// destroy the record, so do not keep the pointer across one or across a co_await.
SessionRecord* EngineSession::mutableSession()
{
    if (auto* locked = std::get_if<LockedState>(&m_state))
        return &locked->session;
    if (auto* unlocked = std::get_if<std::shared_ptr<UnlockedState>>(&m_state))
        return &(*unlocked)->session;
    return nullptr;
}

// Compares the object, not its contents: another state object for the same account does not count
// as current.
bool EngineSession::isCurrent(const std::shared_ptr<UnlockedState>& state) const
{
    const auto* unlocked = std::get_if<std::shared_ptr<UnlockedState>>(&m_state);
    return unlocked && *unlocked == state;
}

// Replaces the state and nothing else. The generation, the idle timer and the callbacks are left
// alone, unlike in lock().
EngineResult EngineSession::lockWithError(const SessionRecord& session, EngineError error)
{
    m_state = LockedState{session};
    return result(error);
}

void EngineSession::enterUnlocked(std::shared_ptr<UnlockedState> unlocked)
{
    m_state = std::move(unlocked);
    m_idle.unlocked(now());
}

// A two-factor step has no session to lock, so locking abandons the login. In the other states
// lockNow() runs, even when already locked or signed out; the generation then still moves and the
// callbacks run, but the state stays.
EngineStatus EngineSession::lock()
{
    if (std::holds_alternative<std::shared_ptr<TwoFactorState>>(m_state)) {
        ++m_generation;
        m_state = SignedOutState{};
        stateEnded();
    } else {
        lockNow();
    }
    return status();
}

void EngineSession::idleCheck(qint64 when)
{
    // With a deadline of 900000, a check at 899999 leaves the vault open and one at 900000 locks
    // it.
    if (unlocked() && m_idle.lockAt() && when >= *m_idle.lockAt())
        lockNow();
    endTwoFactorBy(when);
}

void EngineSession::endTwoFactorBy(qint64 when)
{
    // Looks at the variant directly because twoFactor() returns null once the deadline has passed,
    // which is the very case to be ended here.
    if (const auto* twoFactor = std::get_if<std::shared_ptr<TwoFactorState>>(&m_state);
        twoFactor && when >= (*twoFactor)->expiresAt) {
        m_state = SignedOutState{};
        stateEnded();
    }
}

std::optional<qint64> EngineSession::nextDeadline() const
{
    if (unlocked())
        return m_idle.lockAt();
    // Reported even when already past, so the caller still comes back to end the step.
    if (const auto* twoFactor = std::get_if<std::shared_ptr<TwoFactorState>>(&m_state))
        return (*twoFactor)->expiresAt;
    return std::nullopt;
}

void EngineSession::stateEnded()
{
    if (m_stateEnded)
        m_stateEnded();
}

void EngineSession::lockNow()
{
    // Moved before the callbacks run, so anything they trigger already sees the new generation.
    ++m_generation;
    m_idle.lock();
    if (m_forgetOnLock)
        m_forgetOnLock();
    if (const auto* unlocked = std::get_if<std::shared_ptr<UnlockedState>>(&m_state)) {
        // A step still holding the state must not keep the opened names alive past the lock.
        (*unlocked)->recordsChanged();
        // The new state copies the session before the assignment releases the unlocked state it is
        // read from.
        m_state = LockedState{(*unlocked)->session};
    }
    // Comes last, so a listener that asks for the status gets the locked one.
    stateEnded();
}

// Everything in memory is cleared before the first co_await, so nothing reads the old session
// while the stores are being emptied. A failure of the session store reaches the caller; a
// StoreError from the offline copy or the hello record is logged and dropped. The hello record is
// deleted whatever `keepPin` says.
QCoro::Task<> EngineSession::resetLocal(bool keepPin)
{
    ++m_generation;
    m_idle.lock();
    if (m_forgetOnLock)
        m_forgetOnLock();
    m_state = SignedOutState{};
    stateEnded();
    if (keepPin && m_deps.store->offersClearSession())
        co_await m_deps.store->clearSession();
    else
        co_await m_deps.store->clear();
    if (m_deps.cache) {
        try {
            co_await m_deps.cache->clear();
        } catch (const StoreError&) {
            // A copy that cannot be deleted is not worth failing the reset for.
            logSwallowedFailure(QStringLiteral("deleting the offline copy"));
        }
    }
    if (m_deps.hello) {
        try {
            co_await m_deps.hello->deleteBlob();
        } catch (const StoreError&) {
            logSwallowedFailure(QStringLiteral("deleting the hello record"));
        }
    }
}

QCoro::Task<EngineResult> EngineSession::expire()
{
    // Before the reset, so that the screens see the notice with the state that it explains.
    m_notice = StatusNotice::SignedOut;
    co_await resetLocal(false);
    co_return result(EngineError::SignedOut);
}

// The order matters. The session is copied first because the reset discards it, and its token is
// needed afterwards. The hello entry is looked up and disabled before the reset deletes its
// record. The logout call comes after the local reset, so a slow or failing server does not keep
// the session on this device, and its answer is not examined.
QCoro::Task<EngineStatus> EngineSession::signOut()
{
    m_notice.reset();
    const std::optional<SessionRecord> session = current();
    bool turnHelloOff = false;
    if (m_deps.store->offersClearSession() && session && m_deps.hello)
        turnHelloOff = co_await hasHelloEntry(session->deviceId);
    // A failed answer changes nothing: the local record is deleted below all the same.
    if (turnHelloOff) [[maybe_unused]]
        const ApiResult disabled = co_await m_deps.hello->disable(session->token);
    QCoro::Task<> resetting = resetLocal(m_deps.store->offersClearSession());
    co_await resetting;
    if (session)
        co_await m_deps.api->logout(session->token);
    co_return status();
}

QCoro::Task<bool> EngineSession::helloEntryExists(std::shared_ptr<HelloProvider> hello, QString deviceId)
{
    // No provider and an unreadable record both count as no entry; the second is logged.
    if (!hello)
        co_return false;
    try {
        const std::optional<crypto::HelloBlob> blob = co_await hello->loadBlob(deviceId);
        co_return blob.has_value();
    } catch (const StoreError&) {
        logSwallowedFailure(QStringLiteral("reading the hello record"));
        co_return false;
    }
}

QCoro::Task<bool> EngineSession::hasHelloEntry(QString deviceId)
{
    // Hands over its own copy of the provider and returns the task directly, so the pending check
    // does not refer back to this session.
    return helloEntryExists(m_deps.hello, std::move(deviceId));
}

// False means no device, no record or a StoreError while reading it, so it does not prove that the
// store holds no PIN.
QCoro::Task<bool> EngineSession::hasPinEntry(std::optional<QString> deviceId)
{
    if (!deviceId)
        co_return false;
    try {
        const std::optional<crypto::PinBlob> pin = co_await m_deps.store->loadPin(*deviceId);
        co_return pin.has_value();
    } catch (const StoreError&) {
        logSwallowedFailure(QStringLiteral("reading the PIN record"));
        co_return false;
    }
}

} // namespace tamrel::engine
