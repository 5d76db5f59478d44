#include "exchange/ImportRun.h"

#include "crypto/Identifiers.h"

#include <QHash>

#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace tamrel::exchange {
namespace {

// The one place an import hands an item to the engine.
QCoro::Task<engine::ItemWriteResult> saveNewItem(engine::VaultEngine& vault, const QJsonObject& record)
{
    QCoro::Task<engine::ItemWriteResult> saving = vault.saveItem(std::nullopt, engine::Item::fromRecord(record), 0);
    co_return co_await saving;
}

// Runs `attempt` again while it answers "rate_limited", waiting longer each time; the last answer otherwise.
template <typename Result, typename Attempt> QCoro::Task<Result> withBackoff(Attempt attempt, ImportRunOptions options)
{
    std::chrono::milliseconds pause = options.firstBackoff;
    for (int refusals = 0;; ++refusals) {
        QCoro::Task<Result> trying = attempt();
        Result result = co_await trying;
        if (result.ok() || result.error() != engine::EngineError::RateLimited || refusals >= options.maxRetries)
            co_return result;
        if (options.waiting)
            options.waiting(pause);
        QCoro::Task<> waiting = QCoro::sleepFor(pause);
        co_await waiting;
        pause = std::min(pause * 2, options.maxBackoff);
    }
}

// The item write's answer in the shape withBackoff reads.
struct SaveAnswer
{
    engine::ItemWriteResult result;
    bool ok() const { return result.ok; }
    engine::EngineError error() const { return result.error; }
};

} // namespace

QJsonObject ImportReport::toJson() const
{
    static const char* const words[] = {"completed", "cancelled", "item_limit", "error"};
    QJsonObject report{{QStringLiteral("imported"), imported},
                       {QStringLiteral("total"), total},
                       {QStringLiteral("sectionsCreated"), sectionsCreated},
                       {QStringLiteral("stopped"), QString::fromLatin1(words[int(stop)])}};
    if (error)
        report.insert(QStringLiteral("error"), engine::toKey(*error));
    return report;
}

QCoro::Task<ImportReport> runImport(engine::VaultEngine& vault, ImportPlan plan, ImportRunOptions options)
{
    ImportReport report;
    report.total = plan.items.size();
    const auto stopWith = [&report](engine::EngineError error) {
        report.stop =
            error == engine::EngineError::ItemLimit ? ImportReport::Stop::ItemLimit : ImportReport::Stop::Failed;
        report.error = error;
        return report;
    };

    QHash<QString, QString> sectionIds;
    QCoro::Task<crypto::SectionList> listing = vault.sections();
    const crypto::SectionList existing = co_await listing;
    for (const crypto::Section& section : existing)
        sectionIds.insert(sectionMatchKey(section.name), section.id);
    for (const QString& name : std::as_const(plan.newSections)) {
        if (sectionIds.contains(sectionMatchKey(name)))
            continue; // made meanwhile, by another device or an earlier run
        const QString id = crypto::newItemId();
        QCoro::Task<engine::SectionsResult> adding = withBackoff<engine::SectionsResult>(
            [&vault, &id, &name] {
                return vault.editSections({crypto::SectionEdit::Kind::Add, id, name});
            },
            options);
        const engine::SectionsResult added = co_await adding;
        if (!added.ok())
            co_return stopWith(added.error());
        sectionIds.insert(sectionMatchKey(name), id);
        ++report.sectionsCreated;
    }

    if (options.progress)
        options.progress(0, report.total);
    for (PlannedItem& item : plan.items) {
        if (options.cancelled && options.cancelled()) {
            report.stop = ImportReport::Stop::Cancelled;
            break;
        }
        item.record.insert(QStringLiteral("folderId"), sectionIds.value(sectionMatchKey(item.section)));
        const QJsonObject record = item.record;
        QCoro::Task<SaveAnswer> saving = withBackoff<SaveAnswer>(
            [&vault, &record]() -> QCoro::Task<SaveAnswer> {
                QCoro::Task<engine::ItemWriteResult> writing = saveNewItem(vault, record);
                engine::ItemWriteResult written = co_await writing;
                co_return SaveAnswer{std::move(written)};
            },
            options);
        const SaveAnswer saved = co_await saving;
        if (!saved.ok()) {
            stopWith(saved.error());
            break;
        }
        ++report.imported;
        // Written, the record is the engine's now; a large plan shrinks as it goes.
        item.record = {};
        if (options.progress)
            options.progress(report.imported, report.total);
    }
    // The engine rewrites its offline copy at most every few seconds during a run of saves; a sync after the
    // last one brings the copy up to date, whatever ended the run.
    if (report.imported > 0) {
        QCoro::Task<engine::EngineResult> syncing = vault.sync(true);
        co_await syncing;
    }
    co_return report;
}

} // namespace tamrel::exchange
