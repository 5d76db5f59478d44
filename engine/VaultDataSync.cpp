// Keeping the own records current with the server: paged change reads, one run at a time.

#include "engine/VaultData.h"

#include "engine/EngineLog.h"
#include "engine/StoreError.h"
#include "engine/SyncMerge.h"

#include <QFuture>
#include <QJsonArray>
#include <QPromise>

#include <qcoro/qcorofuture.h>

namespace tamrel::engine {
namespace {

constexpr qint64 kMinSyncIntervalMs = 30000;
constexpr int kMaxSyncPages = 20;

const QString kChangeId = QStringLiteral("id");
const QString kChangeVersion = QStringLiteral("version");

} // namespace

// Every caller of a sync in flight awaits the same future; a QCoro task could only be awaited once.
struct VaultData::SyncFlight
{
    QPromise<EngineResult> promise;
    quint64 generation = 0;
};

void mergeChanges(QHash<QString, QJsonObject>& records, const QJsonArray& changes)
{
    for (const QJsonValue& value : changes) {
        const QJsonObject change = value.toObject();
        const QString id = change.value(kChangeId).toString();
        const auto held = records.constFind(id);
        if (held != records.cend() &&
            held->value(kChangeVersion).toInteger() > change.value(kChangeVersion).toInteger())
            continue;
        if (change.contains(QStringLiteral("deleted")))
            records.remove(id);
        else
            records.insert(id, change);
    }
}

VaultData::VaultData(const EngineDependencies& dependencies, EngineSession& session)
    : m_deps(dependencies), m_session(session)
{}

VaultData::~VaultData() = default;

QCoro::Task<EngineResult> VaultData::sync(bool force)
{
    const std::shared_ptr<UnlockedState> current = m_session.unlocked();
    if (!current || (!force && m_session.now() - current->syncedAt < kMinSyncIntervalMs))
        co_return m_session.result();
    m_session.refreshAutoSave(current->session.token);

    QFuture<EngineResult> completion;
    // A run begun before a lock belongs to a state that is gone and will end without syncing this one.
    if (m_syncInFlight && m_syncInFlight->generation == m_session.generation()) {
        completion = m_syncInFlight->promise.future();
    } else {
        auto flight = std::make_shared<SyncFlight>();
        flight->generation = m_session.generation();
        completion = flight->promise.future();
        flight->promise.start();
        m_syncInFlight = flight;
        // The caller that starts the run awaits it, so nothing runs detached from an awaited operation;
        // callers that join later wait on the future.
        QCoro::Task<> flying = flySync(flight);
        co_await flying;
    }
    const EngineResult ended = co_await completion;
    // A caller that joined late resumes after the run; the status is the one of now.
    co_return m_session.result(ended.error);
}

QCoro::Task<> VaultData::flySync(std::shared_ptr<SyncFlight> flight)
{
    const EngineResult result = co_await syncRun();
    // Cleared before anyone resumes, so a caller that syncs again right away starts a fresh run.
    if (m_syncInFlight == flight)
        m_syncInFlight.reset();
    flight->promise.addResult(result);
    flight->promise.finish();
}

QCoro::Task<EngineResult> VaultData::syncRun()
{
    const quint64 generation = m_session.generation();
    try {
        for (int page = 0; page < kMaxSyncPages; ++page) {
            const std::shared_ptr<UnlockedState> unlocked = m_session.unlocked();
            if (!unlocked || m_session.generation() != generation)
                co_return m_session.result();
            const QString token = unlocked->session.token;
            const qint64 since = unlocked->revision;

            QCoro::Task<SessionAnswer> paging =
                m_session.call([this, &token, since] { return m_deps.api->sync(token, since); }, generation);
            const SessionAnswer answer = co_await paging;
            if (answer.expired)
                co_return m_session.failure(answer);
            // A lock, sign-out or new unlock meanwhile: this answer belongs to a state that is gone.
            if (m_session.generation() != generation || !m_session.isCurrent(unlocked))
                co_return m_session.result();
            if (!answer.ok)
                co_return m_session.failure(answer);
            const QJsonObject data = answer.object();

            if (data.value(QStringLiteral("reset")).toBool()) {
                QCoro::Task<SessionAnswer> reading =
                    m_session.call([this, &token] { return m_deps.api->items(token); }, generation);
                const SessionAnswer full = co_await reading;
                if (full.expired)
                    co_return m_session.failure(full);
                if (m_session.generation() != generation || !m_session.isCurrent(unlocked))
                    co_return m_session.result();
                if (!full.ok)
                    co_return m_session.failure(full);
                QHash<QString, QJsonObject> records;
                for (const QJsonValue& item : full.object().value(QStringLiteral("items")).toArray())
                    records.insert(item.toObject().value(kChangeId).toString(), item.toObject());
                unlocked->records = std::move(records);
                unlocked->recordsChanged();
                unlocked->revision = full.object().value(QStringLiteral("revision")).toInteger();
                break;
            }

            const QJsonArray changes = data.value(QStringLiteral("changes")).toArray();
            mergeChanges(unlocked->records, changes);
            // The usual answer of a sync is "nothing new"; only a change costs the summaries.
            if (!changes.isEmpty())
                unlocked->recordsChanged();
            unlocked->revision = data.value(QStringLiteral("revision")).toInteger();
            if (!data.value(QStringLiteral("more")).toBool())
                break;
        }

        // Also reached after the last allowed page still said `more`: the next run goes on from there.
        const std::shared_ptr<UnlockedState> unlocked = m_session.unlocked();
        if (!unlocked || m_session.generation() != generation)
            co_return m_session.result();
        unlocked->syncedAt = m_session.now();
        unlocked->offline = false;
        co_await loadShared(unlocked, generation);
        co_await loadFolderRecord(unlocked, generation);
        co_await saveOfflineCopy(unlocked);
        co_return m_session.result();
    } catch (const StoreError&) {
        // The secure store failing while a revoked session is reset. Reported below: a handler may not wait.
        logSwallowedFailure(QStringLiteral("syncing the vault"));
    }
    co_return m_session.result(EngineError::Internal);
}

QList<QJsonObject> VaultData::records() const
{
    const std::shared_ptr<UnlockedState> unlocked = m_session.unlocked();
    if (!unlocked)
        return {};
    return unlocked->records.values();
}

} // namespace tamrel::engine
