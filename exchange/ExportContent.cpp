/*
 * Gathers everything an export needs from an unlocked vault: it reads the section list and the
 * item summaries, then opens the wanted items one at a time and keeps their records in the order
 * of the summaries.
 */
#include "exchange/ExportContent.h"

#include "engine/ItemRecord.h"
#include "engine/SessionState.h"

namespace tamrel::exchange {

QCoro::Task<engine::Outcome<ExportContent>> collectExport(engine::VaultEngine& vault, bool includeShared)
{
    if (vault.status().state != engine::SessionState::Unlocked)
        co_return engine::EngineError::Locked;
    ExportContent content;
    QCoro::Task<crypto::SectionList> listing = vault.sections();
    content.sections = co_await listing;
    QCoro::Task<QList<engine::ItemSummary>> summarising = vault.items();
    const QList<engine::ItemSummary> summaries = co_await summarising;
    for (const engine::ItemSummary& summary : summaries) {
        // A summary that names a vault belongs to a shared collection; the user's own items carry
        // none.
        const bool shared = summary.vault.has_value();
        if (shared && !includeShared)
            continue;
        QCoro::Task<std::optional<engine::ItemDetail>> opening = vault.item(summary.id);
        const std::optional<engine::ItemDetail> detail = co_await opening;
        if (!detail)
            continue;
        // The checked record: every field this client knows, defaults filled, nothing it does not.
        const std::optional<engine::Item> checked = engine::parseItem(detail->item);
        // A record that does not parse is still exported, in the form it was opened in, rather
        // than dropped.
        QJsonObject item = checked ? checked->toRecord() : detail->item.toRecord();
        if (shared)
            item.insert(QStringLiteral("folderId"), QString()); // the sections are the owner's, not ours
        content.items.append(item);
    }
    co_return content;
}

} // namespace tamrel::exchange
