#include "engine/VaultEngine.h"

#include "engine/EngineLog.h"
#include "engine/ErrorKeys.h"
#include "engine/ReplyAwaiter.h"
#include "engine/StoreError.h"
#include "engine/detail/RunExclusive.h"

#include <QDateTime>

namespace tamrel::engine {

namespace {

// Takes the provider by value, so the check never depends on the engine that asked.
QCoro::Task<bool> helloEntryExists(std::shared_ptr<HelloProvider> hello, QString deviceId)
{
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

} // namespace

QString desktopDeviceLabel()
{
    return QStringLiteral(u"Tamrel \u2014 Linux");
}

VaultEngine::VaultEngine(EngineDependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_idle(m_deps.idleMs)
{
    if (!m_deps.now)
        m_deps.now = [] {
            return QDateTime::currentMSecsSinceEpoch();
        };
    if (!m_deps.deviceName)
        m_deps.deviceName = desktopDeviceLabel;
    // Runs on by itself; `ready` reports when it is done.
    restoreSession(this, m_deps.store, m_deps.hello);
}

VaultEngine::~VaultEngine() = default;

QCoro::Task<> VaultEngine::ready()
{
    if (m_ready)
        co_return;
    ReplyAwaiter<bool> reached(whenEmitted(this, &VaultEngine::readyReached));
    co_await reached;
}

QCoro::Task<> VaultEngine::restoreSession(QPointer<VaultEngine> engine, std::shared_ptr<SecureStore> store,
                                          std::shared_ptr<HelloProvider> hello)
{
    try {
        const std::optional<StoredSession> stored = co_await store->loadSession();
        if (!engine)
            co_return;
        if (stored && std::holds_alternative<SignedOutState>(engine->m_state)) {
            SessionRecord session{stored->email, stored->token, stored->deviceId, false, false};
            const std::optional<crypto::PinBlob> pin = co_await store->loadPin(stored->deviceId);
            session.hasPin = pin.has_value();
            session.hasHello = co_await helloEntryExists(hello, stored->deviceId);
            if (!engine)
                co_return;
            if (std::holds_alternative<SignedOutState>(engine->m_state))
                engine->m_state = LockedState{session};
        }
    } catch (...) {
        // An unreadable store leaves the engine signed out.
        logSwallowedFailure(QStringLiteral("restoring the stored session"));
    }
    if (!engine)
        co_return;
    engine->m_ready = true;
    Q_EMIT engine->readyReached();
}

EngineStatus VaultEngine::status()
{
    return computeStatus();
}

EngineStatus VaultEngine::computeStatus()
{
    if (const auto* twoFactor = std::get_if<std::shared_ptr<TwoFactorState>>(&m_state);
        twoFactor && now() >= (*twoFactor)->expiresAt)
        m_state = SignedOutState{};
    if (std::holds_alternative<std::shared_ptr<UnlockedState>>(m_state) && m_idle.isLocked())
        lockNow();

    EngineStatus status;
    auto fillSession = [&status](const SessionRecord& session) {
        status.email = session.email;
        status.deviceId = session.deviceId;
        status.pin = session.hasPin;
        status.hello = session.hasHello;
    };
    if (std::holds_alternative<SignedOutState>(m_state)) {
        status.state = QStringLiteral("signed-out");
        status.notice = m_notice;
    } else if (const auto* twoFactor = std::get_if<std::shared_ptr<TwoFactorState>>(&m_state)) {
        status.state = QStringLiteral("two-factor");
        status.email = (*twoFactor)->email;
        status.methods = (*twoFactor)->methods;
    } else if (const auto* locked = std::get_if<LockedState>(&m_state)) {
        status.state = QStringLiteral("locked");
        fillSession(locked->session);
    } else if (const auto* unlocked = std::get_if<std::shared_ptr<UnlockedState>>(&m_state)) {
        status.state = QStringLiteral("unlocked");
        fillSession((*unlocked)->session);
        status.lockAt = m_idle.lockAt();
        status.itemCount = (*unlocked)->records.size();
        status.offline = (*unlocked)->offline;
    }
    return status;
}

EngineResult VaultEngine::makeResult(std::optional<QString> error, std::optional<qint64> attemptsLeft)
{
    return {computeStatus(), std::move(error), attemptsLeft};
}

EngineStatus VaultEngine::lock()
{
    if (std::holds_alternative<std::shared_ptr<TwoFactorState>>(m_state)) {
        ++m_generation;
        m_state = SignedOutState{};
    } else {
        lockNow();
    }
    return computeStatus();
}

void VaultEngine::lockNow()
{
    ++m_generation;
    m_idle.lock();
    m_pendingOffers.clear();
    if (const auto* unlocked = std::get_if<std::shared_ptr<UnlockedState>>(&m_state)) {
        // A step still holding the state must not keep the opened names alive past the lock.
        (*unlocked)->recordsChanged();
        m_state = LockedState{(*unlocked)->session};
    }
}

QCoro::Task<> VaultEngine::resetLocal(bool keepPin)
{
    ++m_generation;
    m_idle.lock();
    m_pendingOffers.clear();
    m_state = SignedOutState{};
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

QCoro::Task<EngineResult> VaultEngine::expireSession()
{
    co_await resetLocal(false);
    m_notice = QStringLiteral("signed_out");
    co_return makeResult(QStringLiteral("signed_out"));
}

EngineResult VaultEngine::lockWithError(const SessionRecord& session, const QString& key)
{
    m_state = LockedState{session};
    return makeResult(key);
}

QCoro::Task<bool> VaultEngine::hasHelloEntry(QString deviceId)
{
    return helloEntryExists(m_deps.hello, std::move(deviceId));
}

QCoro::Task<bool> VaultEngine::hasPinEntry(std::optional<QString> deviceId)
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

std::optional<SessionRecord> VaultEngine::currentSession() const
{
    if (const auto* locked = std::get_if<LockedState>(&m_state))
        return locked->session;
    if (const auto* unlocked = std::get_if<std::shared_ptr<UnlockedState>>(&m_state))
        return (*unlocked)->session;
    return std::nullopt;
}

SessionRecord* VaultEngine::mutableSession()
{
    if (auto* locked = std::get_if<LockedState>(&m_state))
        return &locked->session;
    if (auto* unlocked = std::get_if<std::shared_ptr<UnlockedState>>(&m_state))
        return &(*unlocked)->session;
    return nullptr;
}

bool VaultEngine::isCurrent(const std::shared_ptr<UnlockedState>& state) const
{
    const auto* unlocked = std::get_if<std::shared_ptr<UnlockedState>>(&m_state);
    return unlocked && *unlocked == state;
}

QCoro::Task<EngineStatus> VaultEngine::signOut()
{
    co_await ready();
    m_notice.reset();
    const std::optional<SessionRecord> session = currentSession();
    bool turnHelloOff = false;
    if (m_deps.store->offersClearSession() && session && m_deps.hello)
        turnHelloOff = co_await hasHelloEntry(session->deviceId);
    if (turnHelloOff) {
        try {
            co_await m_deps.hello->disable(session->token);
        } catch (...) {
            // Signing out goes on: the local record is deleted below all the same.
            logSwallowedFailure(QStringLiteral("turning hello off on the server"));
        }
    }
    co_await resetLocal(m_deps.store->offersClearSession());
    if (session)
        co_await m_deps.api->logout(session->token);
    co_return computeStatus();
}

EngineStatus VaultEngine::touch()
{
    m_idle.touch(now());
    return computeStatus();
}

EngineStatus VaultEngine::idleCheck(qint64 when)
{
    m_idle.idleCheck(when);
    return computeStatus();
}

QCoro::Task<EngineResult> VaultEngine::signIn(SignInRequest request)
{
    return runExclusive([this, request = std::move(request)]() mutable { return doSignIn(std::move(request)); });
}

QCoro::Task<EngineResult> VaultEngine::secondFactor(SecondFactorAnswer answer)
{
    return runExclusive([this, answer = std::move(answer)] { return doSecondFactor(answer); });
}

QCoro::Task<EngineResult> VaultEngine::sendLoginEmailCode()
{
    return runExclusive([this] { return doSendLoginEmailCode(); });
}

QCoro::Task<EngineResult> VaultEngine::unlock(MasterPassword password)
{
    return runExclusive([this, password = std::move(password)]() mutable { return doUnlock(std::move(password)); });
}

} // namespace tamrel::engine

#include "moc_VaultEngine.cpp"
