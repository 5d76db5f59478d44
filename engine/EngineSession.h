#pragma once

#include "engine/ApiClient.h"
#include "engine/ApiResult.h"
#include "engine/EngineDependencies.h"
#include "engine/EngineState.h"
#include "engine/EngineStatus.h"
#include "engine/ErrorKeys.h"
#include "engine/IdleTimer.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tamrel::engine {

// Whether the account saves new logins and cards on its own, as last read from the server.
struct AutoSaveSettings
{
    bool logins = false;
    bool cards = false;
};

// A server answer to a call made on the session's behalf. `expired`: it was a revoked session, which the
// session has already ended ("signed_out").
struct SessionAnswer : ApiResult
{
    bool expired = false;
};

// The session state machine (signed out, two-factor, locked, unlocked), its generation, the idle deadline
// and the account's auto-save switches. Every generation move (a lock, a reset) makes stale asynchronous
// work give up; the other engine parts read and move the state only through here.
class EngineSession
{
public:
    explicit EngineSession(const EngineDependencies& dependencies);

    const EngineState& state() const { return m_state; }
    quint64 generation() const { return m_generation; }
    qint64 now() const { return m_deps.now(); }

    // The status as of the clock: a two-factor step past its deadline reads as signed out even before
    // endExpiredTwoFactor() has ended it.
    EngineStatus status() const;
    EngineResult result(std::optional<EngineError> error = std::nullopt,
                        std::optional<qint64> attemptsLeft = std::nullopt) const;
    // The result of a failed call: SignedOut when it expired the session, else the answer's own error.
    EngineResult failure(const SessionAnswer& answer) const;

    bool isSignedOut() const { return std::holds_alternative<SignedOutState>(m_state); }
    bool isLocked() const { return std::holds_alternative<LockedState>(m_state); }
    // The unlocked state, or null.
    std::shared_ptr<UnlockedState> unlocked() const;
    // The two-factor state while its deadline has not passed, or null.
    std::shared_ptr<TwoFactorState> twoFactor() const;
    // The session of the locked or unlocked state.
    std::optional<SessionRecord> current() const;
    SessionRecord* mutableSession();
    bool isCurrent(const std::shared_ptr<UnlockedState>& state) const;

    void enterTwoFactor(std::shared_ptr<TwoFactorState> twoFactor) { m_state = std::move(twoFactor); }
    void enterLocked(const SessionRecord& session) { m_state = LockedState{session}; }
    EngineResult lockWithError(const SessionRecord& session, EngineError error);
    // Starts the idle deadline.
    void enterUnlocked(std::shared_ptr<UnlockedState> unlocked);

    EngineStatus lock();
    void touch() { m_idle.touch(now()); }
    // Locks an unlocked vault whose idle deadline is not after `when`, and ends a two-factor step whose
    // deadline is not after `when`.
    void idleCheck(qint64 when);
    // Ends a two-factor step whose deadline has passed; the operations call it before they read the state.
    void endExpiredTwoFactor() { endTwoFactorBy(now()); }
    // The next moment idleCheck() has something to do at: the idle deadline or the two-factor one.
    std::optional<qint64> nextDeadline() const;
    void clearNotice() { m_notice.reset(); }
    // Run at every lock and reset: what lives only while unlocked goes with it.
    void setForgetOnLock(std::function<void()> forget) { m_forgetOnLock = std::move(forget); }
    // Run at once whenever a state ends (a lock, a reset, an expiry, a deadline): the screens must not wait
    // for the operation that caused it to finish before they stop showing what the state held.
    void setOnStateEnded(std::function<void()> ended) { m_stateEnded = std::move(ended); }

    // Forgets the session here and in the stores; `keepPin` keeps the PIN record where the store can.
    QCoro::Task<> resetLocal(bool keepPin);
    QCoro::Task<EngineStatus> signOut();
    // A revoked session: reset, with the "signed_out" notice for the sign-in screen.
    QCoro::Task<EngineResult> expire();

    // Performs one server call (`request()` gives its task) and maps a revoked session (401 "unauthorized")
    // to the expiry, here and nowhere else. `within`: the generation the caller's step belongs to; once a
    // lock or reset has moved it, the answer is stale and the session it would end is not the one that asked.
    template <typename Request>
    QCoro::Task<SessionAnswer> call(Request request, std::optional<quint64> within = std::nullopt);

    QCoro::Task<bool> hasPinEntry(std::optional<QString> deviceId);
    QCoro::Task<bool> hasHelloEntry(QString deviceId);
    // Takes the provider by value, so the check never depends on the engine that asked.
    static QCoro::Task<bool> helloEntryExists(std::shared_ptr<HelloProvider> hello, QString deviceId);

    AutoSaveSettings autoSaveSettings() const { return *m_autoSave; }
    // Not awaited: the settings arrive when they arrive, and a failure keeps the last ones.
    void refreshAutoSave(QString token);
    QCoro::Task<AutoSaveSettings> loadAutoSave();
    QCoro::Task<EngineResult> setAutoSave(AutoSaveChange change);

private:
    void lockNow();
    void endTwoFactorBy(qint64 when);
    void stateEnded();

    const EngineDependencies& m_deps;
    EngineState m_state;
    IdleTimer m_idle;
    quint64 m_generation = 0;
    std::optional<StatusNotice> m_notice;
    std::function<void()> m_forgetOnLock;
    std::function<void()> m_stateEnded;
    // Shared with the refresh in flight, which may outlive the engine.
    std::shared_ptr<AutoSaveSettings> m_autoSave = std::make_shared<AutoSaveSettings>();
};

template <typename Request>
QCoro::Task<SessionAnswer> EngineSession::call(Request request, std::optional<quint64> within)
{
    QCoro::Task<ApiResult> pending = request();
    ApiResult reply = co_await pending;
    SessionAnswer answer;
    static_cast<ApiResult&>(answer) = std::move(reply);
    if (isUnauthorized(answer) && (!within || *within == m_generation)) {
        QCoro::Task<EngineResult> expiring = expire();
        co_await expiring;
        answer.expired = true;
    }
    co_return answer;
}

} // namespace tamrel::engine
