// Reading and writing items: the own vault and the collections shared with the account.

#include "engine/VaultData.h"

#include "crypto/Encoding.h"
#include "crypto/Identifiers.h"
#include "crypto/ItemCrypto.h"
#include "crypto/SharingCrypto.h"
#include "crypto/TextTrim.h"
#include "engine/EngineLog.h"
#include "engine/ErrorKeys.h"
#include "engine/ItemRecord.h"

#include <QCollator>
#include <QFuture>
#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace tamrel::engine {
namespace {

const QString kItemId = QStringLiteral("id");
const QString kItemName = QStringLiteral("name");
const QString kItemVersion = QStringLiteral("version");
const QString kVersionConflict = QStringLiteral("version_conflict");
const QString kNotFound = QStringLiteral("not_found");

ItemWriteResult written(const QString& id)
{
    ItemWriteResult result;
    result.ok = true;
    result.id = id;
    return result;
}

ItemWriteResult refused(EngineError error)
{
    ItemWriteResult result;
    result.error = error;
    return result;
}

ItemWriteResult conflict(std::optional<ItemDetail> theirs)
{
    ItemWriteResult result = refused(EngineError::VersionConflict);
    result.hasTheirs = true;
    result.theirs = std::move(theirs);
    return result;
}

bool failedWith(const ApiResult& result, int status, const QString& code)
{
    return !result.ok && result.status == status && result.code == code;
}

EngineError refusalWhileNotUnlocked(const EngineState& state)
{
    return std::holds_alternative<LockedState>(state) ? EngineError::Failed : EngineError::SignedOut;
}

// What opening an item reads: its body. The name, sealed apart for the server's sake, stays encoded.
crypto::SealedItem sealedFrom(const QJsonObject& record)
{
    auto bytes = [&record](QLatin1StringView field) {
        return crypto::base64ToBytes(record.value(field).toString());
    };
    return {record.value(QLatin1StringView("id")).toString(),
            {bytes(QLatin1StringView("iv")), bytes(QLatin1StringView("ciphertext")), bytes(QLatin1StringView("tag"))},
            {}};
}

SealedItemFields fieldsOf(const crypto::SealedItem& sealed)
{
    return {crypto::bytesToBase64(sealed.body.ciphertext), crypto::bytesToBase64(sealed.body.iv),
            crypto::bytesToBase64(sealed.body.tag),        crypto::bytesToBase64(sealed.name.ciphertext),
            crypto::bytesToBase64(sealed.name.iv),         crypto::bytesToBase64(sealed.name.tag)};
}

// One item to open on a worker thread, copied out of the state so the loop may change the state meanwhile.
struct OpenJob
{
    QString id;
    QString collectionId; // empty for an own item
    crypto::KeyHandle key;
    QJsonObject record;
    std::optional<SharedOrigin> shared;
};

std::optional<ItemSummary> summaryOf(const OpenJob& job)
{
    try {
        const crypto::SealedItem sealed = sealedFrom(job.record);
        const QJsonValue opened = job.shared ? crypto::sharing::openSharedItem(job.key, job.collectionId, sealed)
                                             : crypto::openItem(job.key, sealed);
        return buildItemSummary(opened, job.id, job.record.value(QLatin1StringView("version")).toInteger(),
                                job.record.value(QLatin1StringView("updatedAt")).toString(), job.shared);
    } catch (...) {
        // An item that no longer opens (another key, a damaged record) is left out, not fatal.
        logSwallowedFailure(QStringLiteral("opening item %1").arg(job.id));
        return std::nullopt;
    }
}

// Where an opened item's summary lies in the list being filled, and the collation key of its name.
struct OpenedItem
{
    qsizetype slot;
    QCollatorSortKey nameKey;
};

// A run of jobs opened by one worker, with a collator of its own (a collator may not be shared between
// threads). Each summary goes straight into its job's place in the one list the caller returns, so no second
// array of summaries is ever alive; the run lists what it opened in the order of the names.
struct OpenRun
{
    const OpenJob* first;
    const OpenJob* last;
    qsizetype firstSlot;
    std::vector<OpenedItem> opened;
    std::vector<OpenedItem*> byName;
};

bool nameBefore(const OpenedItem* a, const OpenedItem* b)
{
    return a->nameKey.compare(b->nameKey) < 0;
}

void openRun(OpenRun& run, ItemSummary* slots)
{
    const QCollator collator;
    run.opened.reserve(size_t(run.last - run.first));
    for (const OpenJob* job = run.first; job != run.last; ++job) {
        if (std::optional<ItemSummary> summary = summaryOf(*job)) {
            const qsizetype slot = run.firstSlot + (job - run.first);
            QCollatorSortKey nameKey = collator.sortKey(summary->name);
            slots[slot] = std::move(*summary);
            run.opened.push_back({slot, std::move(nameKey)});
        }
    }
    run.byName.reserve(run.opened.size());
    for (OpenedItem& item : run.opened)
        run.byName.push_back(&item);
    std::stable_sort(run.byName.begin(), run.byName.end(), nameBefore);
}

// Enough runs for the pool to even out items that open slowly, few enough that each collator pays off.
std::vector<OpenRun> runsOf(const std::vector<OpenJob>& jobs)
{
    constexpr size_t kJobsPerRun = 256;
    std::vector<OpenRun> runs;
    runs.reserve(jobs.size() / kJobsPerRun + 1);
    for (size_t first = 0; first < jobs.size(); first += kJobsPerRun)
        runs.push_back(
            {jobs.data() + first, jobs.data() + std::min(jobs.size(), first + kJobsPerRun), qsizetype(first), {}, {}});
    return runs;
}

// The runs follow the jobs and each is in order already: merging neighbours pass by pass keeps equal names
// in job order, exactly as one stable sort of every job would, for about half the comparisons. Gives the
// slots in the order of the names.
std::vector<qsizetype> slotsByName(std::vector<OpenRun>& runs)
{
    std::vector<std::vector<OpenedItem*>> lists;
    lists.reserve(runs.size());
    for (OpenRun& run : runs)
        lists.push_back(std::move(run.byName));
    while (lists.size() > 1) {
        std::vector<std::vector<OpenedItem*>> next;
        next.reserve(lists.size() / 2 + 1);
        for (size_t i = 0; i + 1 < lists.size(); i += 2) {
            std::vector<OpenedItem*> merged;
            merged.reserve(lists[i].size() + lists[i + 1].size());
            std::merge(lists[i].cbegin(), lists[i].cend(), lists[i + 1].cbegin(), lists[i + 1].cend(),
                       std::back_inserter(merged), nameBefore);
            next.push_back(std::move(merged));
        }
        if (lists.size() % 2 == 1)
            next.push_back(std::move(lists.back()));
        lists = std::move(next);
    }
    std::vector<qsizetype> slots;
    if (!lists.empty()) {
        slots.reserve(lists.front().size());
        for (const OpenedItem* item : lists.front())
            slots.push_back(item->slot);
    }
    return slots;
}

// Reorders `list` in place so that it holds list[from[0]], list[from[1]], … and nothing else: swaps only, so
// no second list of summaries is built to sort them.
void gatherInPlace(QList<ItemSummary>& list, const std::vector<qsizetype>& from)
{
    std::vector<qsizetype> holding(size_t(list.size())); // the original index of what each place holds now
    std::vector<qsizetype> placeOf(size_t(list.size())); // the place where each original index is now
    for (size_t i = 0; i < holding.size(); ++i)
        holding[i] = placeOf[i] = qsizetype(i);
    for (size_t i = 0; i < from.size(); ++i) {
        const qsizetype wanted = from[i];
        const qsizetype place = placeOf[size_t(wanted)];
        if (place == qsizetype(i))
            continue;
        std::swap(list[qsizetype(i)], list[place]);
        const qsizetype displaced = holding[i];
        holding[size_t(place)] = displaced;
        placeOf[size_t(displaced)] = place;
        holding[i] = wanted;
        placeOf[size_t(wanted)] = qsizetype(i);
    }
    list.resize(qsizetype(from.size()));
}

std::optional<ItemDetail> detailIn(const UnlockedState& state, const QString& id)
{
    const QString key = id.toLower();
    try {
        if (const auto own = state.records.constFind(key); own != state.records.cend()) {
            const QJsonValue opened = crypto::openItem(state.vaultKey, sealedFrom(*own));
            return buildItemDetail(opened, key, own->value(kItemVersion).toInteger(), std::nullopt);
        }
        if (const auto entry = state.shared.constFind(key); entry != state.shared.cend()) {
            const QJsonValue opened =
                crypto::sharing::openSharedItem(entry->key, entry->collectionId, sealedFrom(entry->record));
            return buildItemDetail(opened, key, entry->record.value(kItemVersion).toInteger(),
                                   SharedOrigin{entry->collectionName, entry->editable()});
        }
    } catch (...) {
        // Does not open: as good as absent.
        logSwallowedFailure(QStringLiteral("opening item %1").arg(key));
    }
    return std::nullopt;
}

// A URL typed without a scheme is taken to be a web address.
QString withScheme(const QString& url)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*://"));
    if (url.isEmpty() || scheme.match(url).hasMatch())
        return url;
    return QStringLiteral("https://") + url;
}

} // namespace

QJsonObject ItemWriteResult::toJson() const
{
    if (ok)
        return {{QStringLiteral("ok"), true}, {kItemId, id}};
    QJsonObject json{{QStringLiteral("ok"), false}, {QStringLiteral("error"), toKey(error)}};
    if (hasTheirs)
        json.insert(QStringLiteral("theirs"), theirs ? QJsonValue(theirs->toJson()) : QJsonValue(QJsonValue::Null));
    return json;
}

QCoro::Task<QList<ItemSummary>> VaultData::items()
{
    // The engine may go (sign-out, window closed) while this waits; nothing of it is touched after that.
    const QPointer<VaultData> self(this);
    m_session.endExpiredTwoFactor();
    const std::shared_ptr<UnlockedState> unlocked = m_session.unlocked();
    if (!unlocked)
        co_return QList<ItemSummary>();
    if (unlocked->summaries)
        co_return QList<ItemSummary>(*unlocked->summaries);
    const quint64 change = unlocked->recordsChange;

    // Held by the work as well as by this coroutine, so the jobs outlive the work whatever becomes of this.
    auto jobs = std::make_shared<std::vector<OpenJob>>();
    jobs->reserve(size_t(unlocked->records.size() + unlocked->shared.size()));
    for (auto own = unlocked->records.cbegin(); own != unlocked->records.cend(); ++own)
        jobs->push_back({own.key(), QString(), unlocked->vaultKey, own.value(), std::nullopt});
    for (auto entry = unlocked->shared.cbegin(); entry != unlocked->shared.cend(); ++entry)
        jobs->push_back({entry.key(), entry->collectionId, entry->key, entry->record,
                         SharedOrigin{entry->collectionName, entry->editable()}});

    // Decrypting a whole vault is the slow part of a refresh: it runs on the thread pool, the loop stays free.
    // The workers also build one collation key per name and order their own runs, so the loop only merges.
    auto opened = std::make_shared<QList<ItemSummary>>(qsizetype(jobs->size()));
    auto runs = std::make_shared<std::vector<OpenRun>>(runsOf(*jobs));
    ItemSummary* const slots = opened->data();
    const QFuture<void> opening =
        QtConcurrent::map(*runs, [jobs, runs, opened, slots](OpenRun& run) { openRun(run, slots); });
    co_await opening;
    // Gone or locked while decrypting: what was opened must not reach the screen any more.
    if (!self || !m_session.isCurrent(unlocked))
        co_return QList<ItemSummary>();

    const std::vector<qsizetype> order = slotsByName(*runs);
    // Thousands of jobs and collation keys to free: the pool does it while the loop orders the summaries.
    QThreadPool::globalInstance()->start([doneJobs = std::move(jobs), doneRuns = std::move(runs)]() mutable {
        doneRuns.reset();
        doneJobs.reset();
    });
    QList<ItemSummary> summaries = std::move(*opened);
    opened.reset();
    gatherInPlace(summaries, order);
    // Records changed while opening: this list already answers the question asked before, but it is not kept.
    if (unlocked->recordsChange == change)
        unlocked->summaries = summaries;
    co_return summaries;
}

std::optional<ItemDetail> VaultData::item(const QString& id)
{
    m_session.endExpiredTwoFactor();
    const std::shared_ptr<UnlockedState> unlocked = m_session.unlocked();
    if (!unlocked)
        return std::nullopt;
    return detailIn(*unlocked, id);
}

QCoro::Task<ItemWriteResult> VaultData::saveItem(std::optional<QString> id, Item typedItem, qint64 baseVersion,
                                                 std::optional<QString> targetCollectionId)
{
    try {
        const QJsonObject item = typedItem.toRecord();
        m_session.endExpiredTwoFactor();
        const std::shared_ptr<UnlockedState> unlocked = m_session.unlocked();
        if (!unlocked)
            co_return refused(refusalWhileNotUnlocked(m_session.state()));
        if (unlocked->offline)
            co_return refused(EngineError::Offline);
        const QJsonValue name = item.value(kItemName);
        if (!name.isString() || crypto::trimWhiteSpace(name.toString()).isEmpty() ||
            name.toString().size() > kItemNameLimit)
            co_return refused(EngineError::Failed);

        if (id) {
            if (const auto entry = unlocked->shared.constFind(id->toLower()); entry != unlocked->shared.cend()) {
                const QString collectionId = entry->collectionId;
                const QString itemId = entry->record.value(kItemId).toString();
                co_return co_await writeSharedItem(unlocked, collectionId, itemId, item, baseVersion);
            }
        } else if (targetCollectionId) {
            const QString collectionId = *targetCollectionId;
            const QString itemId = crypto::newItemId().toLower();
            const qint64 newItemBase = 0;
            co_return co_await writeSharedItem(unlocked, collectionId, itemId, item, newItemBase);
        }

        const QString ownId = id ? id->toLower() : crypto::newItemId().toLower();
        if (id && !unlocked->records.contains(ownId))
            co_return refused(EngineError::NotFound);
        // A new item starts from nothing, whatever the caller believed it edited.
        const qint64 base = id ? baseVersion : 0;
        QCoro::Task<SessionAnswer> putting = putSealedItem(unlocked, ownId, item, base);
        const SessionAnswer result = co_await putting;
        const bool done = result.ok;
        QCoro::Task<ItemWriteResult> settling = settleOwnWrite(unlocked, ownId, result, done);
        co_return co_await settling;
    } catch (...) {
        // An item the cryptography refuses, or a secure store that fails while the session expires.
        logSwallowedFailure(QStringLiteral("saving an item"));
    }
    co_return refused(EngineError::Internal);
}

QCoro::Task<SessionAnswer> VaultData::putSealedItem(std::shared_ptr<UnlockedState> unlocked, QString id,
                                                    QJsonObject item, qint64 baseVersion)
{
    const crypto::SealedItem sealed = crypto::sealItem(unlocked->vaultKey, id, item);
    const SealedItemFields fields = fieldsOf(sealed);
    const QString token = unlocked->session.token;
    QCoro::Task<SessionAnswer> putting = m_session.call(
        [this, &token, &id, &fields, baseVersion] { return m_deps.api->putItem(token, id, fields, baseVersion); });
    const SessionAnswer result = co_await putting;
    // The revision stays: the next sync brings this change again and the merge takes the server's copy.
    if (result.ok && m_session.isCurrent(unlocked)) {
        const QJsonObject stored = result.object().value(QStringLiteral("item")).toObject();
        unlocked->records.insert(stored.value(kItemId).toString(), stored);
        unlocked->recordsChanged();
    }
    co_return result;
}

QCoro::Task<ItemWriteResult> VaultData::deleteItem(QString id, qint64 baseVersion)
{
    try {
        m_session.endExpiredTwoFactor();
        const std::shared_ptr<UnlockedState> unlocked = m_session.unlocked();
        if (!unlocked)
            co_return refused(refusalWhileNotUnlocked(m_session.state()));
        if (unlocked->offline)
            co_return refused(EngineError::Offline);

        const QString key = id.toLower();
        if (const auto entry = unlocked->shared.constFind(key); entry != unlocked->shared.cend()) {
            const SharedEntry shared = *entry;
            co_return co_await deleteSharedItem(unlocked, shared, baseVersion);
        }
        if (!unlocked->records.contains(key))
            co_return refused(EngineError::NotFound);

        const QString token = unlocked->session.token;
        QCoro::Task<SessionAnswer> deleting = m_session.call(
            [this, &token, &key, baseVersion] { return m_deps.api->deleteItem(token, key, baseVersion); });
        const SessionAnswer result = co_await deleting;
        // Already gone on the server is as good as deleted now.
        const bool done = result.ok || failedWith(result, 404, kNotFound);
        if (done && m_session.isCurrent(unlocked)) {
            unlocked->records.remove(key);
            unlocked->recordsChanged();
        }
        QCoro::Task<ItemWriteResult> settling = settleOwnWrite(unlocked, key, result, done);
        co_return co_await settling;
    } catch (...) {
        // A secure store that fails while the session expires.
        logSwallowedFailure(QStringLiteral("deleting an item"));
    }
    co_return refused(EngineError::Internal);
}

QCoro::Task<ItemWriteResult> VaultData::settleOwnWrite(std::shared_ptr<UnlockedState> unlocked, QString id,
                                                       SessionAnswer result, bool done)
{
    if (done) {
        m_session.touch();
        co_await saveOfflineCopyAfterWrite(unlocked);
        co_return written(id);
    }
    if (failedWith(result, 409, kVersionConflict)) {
        std::optional<ItemDetail> theirs = co_await fetchTheirs(unlocked, id);
        co_return conflict(std::move(theirs));
    }
    co_return saveErrorFor(result);
}

QCoro::Task<std::optional<ItemDetail>> VaultData::fetchTheirs(std::shared_ptr<UnlockedState> unlocked, QString id)
{
    const bool force = true;
    co_await sync(force);
    if (!m_session.isCurrent(unlocked))
        co_return std::nullopt;
    co_return detailIn(*unlocked, id);
}

ItemWriteResult VaultData::saveErrorFor(const SessionAnswer& failure)
{
    if (failure.expired)
        return refused(EngineError::SignedOut);
    if (failedWith(failure, 402, QStringLiteral("item_limit")))
        return refused(EngineError::ItemLimit);
    if (failure.status == 404)
        return refused(EngineError::NotFound);
    return refused(engineErrorOf(failure));
}

QCoro::Task<ItemWriteResult> VaultData::sharedFailure(std::shared_ptr<UnlockedState> unlocked, QString itemId,
                                                      SessionAnswer failure)
{
    if (failedWith(failure, 409, kVersionConflict) || failedWith(failure, 409, QStringLiteral("stale_key"))) {
        std::optional<ItemDetail> theirs = co_await fetchTheirs(unlocked, itemId);
        co_return conflict(std::move(theirs));
    }
    if (failedWith(failure, 402, QStringLiteral("billing_required")))
        co_return refused(EngineError::BillingRequired);
    if (failedWith(failure, 403, QStringLiteral("forbidden"))) {
        // The permission changed on the server: show the collections as they now are.
        const quint64 generation = m_session.generation();
        if (m_session.isCurrent(unlocked))
            co_await loadShared(unlocked, generation);
        co_return refused(EngineError::ReadOnly);
    }
    co_return saveErrorFor(failure);
}

QCoro::Task<ItemWriteResult> VaultData::writeSharedItem(std::shared_ptr<UnlockedState> unlocked, QString collectionId,
                                                        QString itemId, QJsonObject item, qint64 baseVersion)
{
    const auto found = std::find_if(unlocked->vaults.cbegin(), unlocked->vaults.cend(),
                                    [&collectionId](const SharedVault& vault) { return vault.id == collectionId; });
    if (found == unlocked->vaults.cend())
        co_return refused(EngineError::NotFound);
    // A copy: the list is replaced whenever the collections reload.
    const SharedVault vault = *found;
    if (!vault.editable())
        co_return refused(EngineError::ReadOnly);

    const crypto::SealedItem sealed = crypto::sharing::sealSharedItem(vault.key, collectionId, itemId, item);
    const SealedItemFields fields = fieldsOf(sealed);
    const QString token = unlocked->session.token;
    const qint64 keyVersion = vault.keyVersion;
    QCoro::Task<SessionAnswer> putting = m_session.call(
        [&] { return m_deps.api->putSharedItem(token, collectionId, itemId, fields, keyVersion, baseVersion); });
    const SessionAnswer result = co_await putting;
    if (!result.ok)
        co_return co_await sharedFailure(unlocked, itemId, result);
    m_session.touch();
    const quint64 generation = m_session.generation();
    if (m_session.isCurrent(unlocked))
        co_await loadShared(unlocked, generation);
    co_return written(itemId);
}

QCoro::Task<ItemWriteResult> VaultData::deleteSharedItem(std::shared_ptr<UnlockedState> unlocked, SharedEntry entry,
                                                         qint64 baseVersion)
{
    if (!entry.editable())
        co_return refused(EngineError::ReadOnly);
    const QString token = unlocked->session.token;
    const QString collectionId = entry.collectionId;
    const QString itemId = entry.record.value(kItemId).toString();
    QCoro::Task<SessionAnswer> deleting =
        m_session.call([&] { return m_deps.api->deleteSharedItem(token, collectionId, itemId, baseVersion); });
    const SessionAnswer result = co_await deleting;
    if (!result.ok && !failedWith(result, 404, kNotFound))
        co_return co_await sharedFailure(unlocked, itemId, result);
    m_session.touch();
    const quint64 generation = m_session.generation();
    if (m_session.isCurrent(unlocked))
        co_await loadShared(unlocked, generation);
    co_return written(itemId);
}

QCoro::Task<EngineResult> VaultData::addLogin(LoginFields fields)
{
    m_session.endExpiredTwoFactor();
    const std::shared_ptr<UnlockedState> unlocked = m_session.unlocked();
    if (!unlocked)
        co_return m_session.result(EngineError::SignedOut);
    if (unlocked->offline)
        co_return m_session.result(EngineError::Offline);

    const QString empty;
    const QJsonObject item{
        {kItemName, crypto::trimWhiteSpace(fields.name).left(kItemNameLimit)},
        {QStringLiteral("username"), crypto::trimWhiteSpace(fields.username).left(kItemUsernameLimit)},
        {QStringLiteral("password"), fields.password},
        {QStringLiteral("url"), withScheme(crypto::trimWhiteSpace(fields.url)).left(kItemUrlLimit)},
        {QStringLiteral("category"), QStringLiteral("login")},
        {QStringLiteral("importance"), QStringLiteral("normal")},
        {QStringLiteral("favorite"), false},
        {QStringLiteral("notes"), empty},
        {QStringLiteral("totpSecret"), empty},
        {QStringLiteral("icon"), empty},
        {QStringLiteral("folderId"), empty},
    };
    const QString id = crypto::newItemId().toLower();
    const qint64 newItemBase = 0;
    QCoro::Task<SessionAnswer> putting = putSealedItem(unlocked, id, item, newItemBase);
    const SessionAnswer result = co_await putting;
    if (result.ok) {
        // The offline copy catches up at the next sync.
        m_session.touch();
        co_return m_session.result();
    }
    if (failedWith(result, 402, QStringLiteral("item_limit")))
        co_return m_session.result(EngineError::ItemLimit);
    co_return m_session.failure(result);
}

QList<SharedVaultInfo> VaultData::sharedVaults()
{
    m_session.endExpiredTwoFactor();
    const std::shared_ptr<UnlockedState> unlocked = m_session.unlocked();
    if (!unlocked)
        return {};
    QList<SharedVaultInfo> list;
    for (const SharedVault& vault : std::as_const(unlocked->vaults))
        list.append({vault.id, vault.name, vault.editable()});
    return list;
}

} // namespace tamrel::engine
