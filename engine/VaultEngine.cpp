/*
 * Puts the account and the vault behind one QObject and forwards each operation to the session,
 * the vault data, the unlocks or the offers. Construction starts restoring the stored session
 * without waiting for it; operations that await ready() go on once that has ended, well or badly.
 * Work that can change something is wrapped in published() or runExclusive(), or calls publish()
 * itself. publish() compares the present state with the one last told, emits the difference and
 * sets one timer for the next deadline. When that timer fires, idleCheck() applies what is due and
 * publishes again, which sets the timer anew.
 */
#include "engine/VaultEngine.h"

#include "engine/EngineLog.h"
#include "engine/KeyDerivationTask.h"
#include "engine/ReplyAwaiter.h"
#include "engine/StoreError.h"
#include "engine/detail/RunExclusive.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <variant>

namespace tamrel::engine {
namespace {

// One handler per alternative of a variant.
template <typename... Handlers> struct Overloaded : Handlers...
{
    using Handlers::operator()...;
};
// Deduction guide: lets Overloaded{...} be built straight from lambdas, whose types cannot be
// written out.
template <typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

// Fills in just the callables left empty, so a clock passed in by a test stays. It runs while
// m_deps is initialized, before the parts receive m_deps; the timer handler can therefore call
// m_deps.now() unchecked.
EngineDependencies withDefaults(EngineDependencies dependencies)
{
    if (!dependencies.now)
        dependencies.now = [] {
            return QDateTime::currentMSecsSinceEpoch();
        };
    if (!dependencies.deviceName)
        dependencies.deviceName = desktopDeviceLabel;
    return dependencies;
}

} // namespace

QString desktopDeviceLabel()
{
    return QStringLiteral(u"Tamrel \u2014 Linux");
}

// Members are initialized in the order the header declares them, whatever is written here: m_deps
// has to stay ahead of m_session, and both ahead of the parts built from them.
VaultEngine::VaultEngine(EngineDependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(withDefaults(std::move(dependencies))), m_session(m_deps), m_data(m_deps, m_session),
      m_unlocks(m_deps, m_session, m_data),
      m_offers(
          m_deps, m_session, m_data, [this] { return ready(); }, [this] { publish(); })
{
    m_session.setForgetOnLock([this] { m_offers.forgetAll(); });
    m_session.setOnStateEnded([this] { publish(); });
    // A child of the engine, so Qt deletes it. Single-shot, because publish() starts it afresh for
    // each deadline.
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] { idleCheck(m_deps.now()); });
    // Runs on by itself; `ready` reports when it is done.
    restoreSession(this, m_deps.store, m_deps.hello);
}

VaultEngine::~VaultEngine() = default;

// Returns at once after the restore. Before it, the flag test and the wait for the signal follow
// each other on the event loop, so readyReached cannot slip in between.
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
        // A state may be entered while the store is being read, so this is asked here and again
        // just before enterLocked(); the stored session must not replace a newer one. The reads in
        // between use the store and the provider alone, which is why one check of `engine` after
        // both is enough.
        if (stored && engine->m_session.isSignedOut()) {
            SessionRecord session{stored->email, stored->token, stored->deviceId, false, false};
            const std::optional<crypto::PinBlob> pin = co_await store->loadPin(stored->deviceId);
            session.hasPin = pin.has_value();
            session.hasHello = co_await EngineSession::helloEntryExists(hello, stored->deviceId);
            if (!engine)
                co_return;
            if (engine->m_session.isSignedOut())
                engine->m_session.enterLocked(session);
        }
    } catch (const StoreError&) {
        // An unreadable store leaves the engine signed out.
        logSwallowedFailure(QStringLiteral("restoring the stored session"));
    }
    if (!engine)
        co_return;
    // Reached as well with nothing stored or after a StoreError, since waiters would otherwise
    // hang. The flag comes first so that a slot calling ready() returns at once, and the status
    // goes out before the waiters resume.
    engine->m_ready = true;
    engine->publish();
    Q_EMIT engine->readyReached();
}

void VaultEngine::publish()
{
    const EngineStatus current = m_session.status();
    // An empty m_published differs from every status, so the first call emits. The new value is
    // stored before the signal, so a slot that leads back into publish() does not repeat it.
    if (current != m_published) {
        m_published = current;
        Q_EMIT statusChanged(current);
    }

    const std::shared_ptr<UnlockedState> unlocked = m_session.unlocked();
    if (unlocked) {
        // Compares ownership, not addresses: the weak pointer keeps its control block even after
        // the state is gone, so a new state at the same address is not taken for the old one.
        const bool sameVault = !m_publishedVault.owner_before(unlocked) && !unlocked.owner_before(m_publishedVault);
        const std::pair changes{unlocked->recordsChange, unlocked->foldersChange};
        // With {4, 1} last told, {5, 1} emits once, however many changes led there. Another
        // unlocked state emits even if its counts are {4, 1} too. m_revision is not reset by a
        // lock, so its numbers keep rising.
        if (!sameVault || changes != m_publishedChanges) {
            m_publishedVault = unlocked;
            m_publishedChanges = changes;
            Q_EMIT vaultChanged(++m_revision);
        }
    } else {
        m_publishedVault.reset();
    }

    // One timer for whichever deadline comes next; on a test clock it may fire early and is set again.
    if (const std::optional<qint64> deadline = m_session.nextDeadline()) {
        // QTimer takes an int. A deadline of 10000 at time 12500 gives -2500, raised to 0, and
        // fires on the next pass of the event loop; one beyond about 24.8 days fires early and is
        // set again.
        const qint64 wait = std::clamp<qint64>(*deadline - m_session.now(), 0, std::numeric_limits<int>::max());
        m_deadline->start(static_cast<int>(wait));
    } else {
        m_deadline->stop();
    }
}

EngineStatus VaultEngine::status() const
{
    return m_session.status();
}

EngineStatus VaultEngine::lock()
{
    // Kept before publish(), whose slots may change the session again; touch() and idleCheck()
    // read the status afterwards instead.
    EngineStatus status = m_session.lock();
    publish();
    return status;
}

QCoro::Task<EngineStatus> VaultEngine::signOut()
{
    // Without this wait a sign-out could find no session yet, and the restore could then enter the
    // stored one as locked.
    co_await ready();
    QCoro::Task<EngineStatus> signingOut = published(m_session.signOut());
    co_return co_await signingOut;
}

EngineStatus VaultEngine::touch()
{
    m_session.touch();
    publish();
    return m_session.status();
}

EngineStatus VaultEngine::idleCheck(qint64 when)
{
    m_session.idleCheck(when);
    publish();
    return m_session.status();
}

QCoro::Task<EngineResult> VaultEngine::signIn(SignInRequest request)
{
    return runExclusive(
        [this, request = std::move(request)]() mutable { return m_unlocks.signIn(std::move(request)); });
}

QCoro::Task<EngineResult> VaultEngine::secondFactor(SecondFactorAnswer answer)
{
    return runExclusive([this, answer = std::move(answer)] { return m_unlocks.secondFactor(answer); });
}

QCoro::Task<EngineResult> VaultEngine::sendLoginEmailCode()
{
    return runExclusive([this] { return m_unlocks.sendLoginEmailCode(); });
}

QCoro::Task<EngineResult> VaultEngine::unlock(UnlockMethod method)
{
    // Mutable, so that the visit hands out a non-const MasterPassword that can be moved on instead
    // of copied. The work can therefore run just once. A new unlock method needs its own handler
    // here.
    return runExclusive([this, method = std::move(method)]() mutable {
        return std::visit(Overloaded{[this](MasterPassword& password) { return m_unlocks.unlock(std::move(password)); },
                                     [this](const Pin& pin) { return m_unlocks.unlockWithPin(pin.digits); },
                                     [this](PlatformKey) {
                                         return m_unlocks.unlockWithHello();
                                     }},
                          method);
    });
}

QCoro::Task<EngineResult> VaultEngine::setDeviceUnlock(DeviceUnlockChange change)
{
    return runExclusive([this, change = std::move(change)]() mutable {
        return std::visit(
            Overloaded{
                [this](SetUpPin& setup) { return m_unlocks.setupPin(std::move(setup.masterPassword), setup.pin); },
                [this](TurnPinOff) { return m_unlocks.disablePin(); },
                [this](SetUpPlatformKey& setup) { return m_unlocks.setupHello(std::move(setup.masterPassword)); },
                [this](TurnPlatformKeyOff) {
                    return m_unlocks.disableHello();
                }},
            change);
    });
}

QCoro::Task<EngineResult> VaultEngine::sync(bool force)
{
    // Not exclusive: VaultData lets callers of the same generation share one run. Before the
    // restore there is no unlocked state, and the call returns the present result.
    return published(m_data.sync(force));
}

QList<QJsonObject> VaultEngine::records() const
{
    return m_data.records();
}

std::optional<crypto::KdfParams> VaultEngine::accountKdfParams() const
{
    const std::shared_ptr<UnlockedState> unlocked = m_session.unlocked();
    if (!unlocked || !unlocked->meta)
        return std::nullopt;
    return kdfParamsOf(*unlocked->meta);
}

QCoro::Task<QList<ItemSummary>> VaultEngine::items()
{
    // The engine may go (sign-out, window closed) while this waits; nothing of it is touched after that.
    const QPointer<VaultEngine> self(this);
    co_await ready();
    if (!self)
        co_return QList<ItemSummary>();
    QCoro::Task<QList<ItemSummary>> opening = m_data.items();
    co_return co_await opening;
}

QCoro::Task<std::optional<ItemDetail>> VaultEngine::item(QString id)
{
    co_await ready();
    co_return m_data.item(id);
}

QCoro::Task<ItemWriteResult> VaultEngine::saveItem(std::optional<QString> id, Item item, qint64 baseVersion,
                                                   std::optional<QString> targetCollectionId)
{
    co_await ready();
    // publish() runs before the result is handed on, so observers hear of the change before the
    // caller resumes.
    QCoro::Task<ItemWriteResult> saving =
        published(m_data.saveItem(std::move(id), std::move(item), baseVersion, std::move(targetCollectionId)));
    co_return co_await saving;
}

QCoro::Task<ItemWriteResult> VaultEngine::deleteItem(QString id, qint64 baseVersion)
{
    co_await ready();
    QCoro::Task<ItemWriteResult> deleting = published(m_data.deleteItem(std::move(id), baseVersion));
    co_return co_await deleting;
}

QCoro::Task<EngineResult> VaultEngine::addLogin(LoginFields fields)
{
    return runExclusive([this, fields = std::move(fields)] { return m_data.addLogin(fields); });
}

QList<SharedVaultInfo> VaultEngine::sharedVaults()
{
    return m_data.sharedVaults();
}

QCoro::Task<crypto::SectionList> VaultEngine::sections()
{
    co_await ready();
    co_return m_data.sections();
}

QCoro::Task<SectionsResult> VaultEngine::editSections(crypto::SectionEdit edit)
{
    co_await ready();
    QCoro::Task<SectionsResult> editing = published(m_data.editSections(std::move(edit)));
    co_return co_await editing;
}

QCoro::Task<AutoSaveSettings> VaultEngine::loadAutoSave()
{
    return published(m_session.loadAutoSave());
}

QCoro::Task<EngineResult> VaultEngine::setAutoSave(AutoSaveChange change)
{
    return runExclusive([this, change] { return m_session.setAutoSave(change); });
}

} // namespace tamrel::engine

#include "moc_VaultEngine.cpp"
