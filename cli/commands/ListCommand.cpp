/*
 * Prints the vault's items after filtering and sorting them. The words for kind and order are
 * checked before the vault is opened, so a typing error costs no password prompt. The items, and
 * the section if one is named, are fetched while the vault is open; filtering, sorting and
 * printing then work on the local list after it is closed.
 */
#include "cli/ItemListOutput.h"
#include "cli/ItemReference.h"
#include "cli/commands/Verbs.h"

#include "engine/ItemFields.h"
#include "engine/ItemRecord.h"

#include <algorithm>

namespace tamrel::cli {
namespace {

// A level that is not in the list gives -1 from indexOf and is raised to 0, so it ranks with the
// first level instead of below it.
int importanceRank(const QString& level)
{
    return std::max<qsizetype>(0, engine::importanceLevels().indexOf(level));
}

} // namespace

QCoro::Task<int> ListCommand::execute()
{
    const QString kind = arguments().value(QStringLiteral("kind")).value_or(QString());
    const QString sort = arguments().value(QStringLiteral("sort")).value_or(QStringLiteral("default"));
    if (!kind.isEmpty() && !engine::itemKinds().contains(kind))
        co_return output().invalidInput(QStringLiteral("--kind takes login, card or bank"));
    if (sort != QStringLiteral("default") && sort != QStringLiteral("date") && sort != QStringLiteral("importance"))
        co_return output().invalidInput(QStringLiteral("--sort takes default, date or importance"));

    QCoro::Task<std::shared_ptr<engine::VaultEngine>> opening = openVault();
    std::shared_ptr<engine::VaultEngine> vault = co_await opening;
    if (!vault)
        co_return m_run.status;
    QList<engine::ItemSummary> items = co_await vault->items();
    std::optional<QString> section;
    // Without --section the optional stays empty and the filter below is off; a name that matches
    // nothing is an error, not an empty list.
    if (const std::optional<QString> wanted = arguments().value(QStringLiteral("section"))) {
        const crypto::SectionList sections = co_await vault->sections();
        section = matchSection(sections, *wanted);
        if (!section) {
            closeVault(*vault);
            co_return output().noSuchSection(*wanted);
        }
    }
    closeVault(*vault);

    const QString search = engine::foldForSearch(arguments().value(QStringLiteral("search")).value_or(QString()));
    const bool sharedOnly = arguments().has(QStringLiteral("shared"));
    // An item must pass each filter in use: failing one is enough to drop it, and a filter that
    // was not asked for drops nothing.
    items.removeIf([&](const engine::ItemSummary& item) {
        return (!kind.isEmpty() && engine::toWord(item.kind) != kind) || (sharedOnly && !item.vault) ||
               (section && item.folderId.compare(*section, Qt::CaseInsensitive) != 0) ||
               (!search.isEmpty() && !item.matchesSearch(search));
    });
    // The engine gives the list by name; the other orders keep that as the tie-breaker.
    if (sort == QStringLiteral("date"))
        std::stable_sort(items.begin(), items.end(),
                         [](const auto& a, const auto& b) { return a.updatedAt > b.updatedAt; });
    else if (sort == QStringLiteral("importance"))
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
            // The higher index comes first, and equal ranks compare false both ways, which lets
            // the stable sort keep their order.
            return importanceRank(a.importance) > importanceRank(b.importance);
        });

    if (json())
        writeItemsJson(out(), items);
    else
        writeItemLines(out(), items);
    co_return ExitOk;
}

} // namespace tamrel::cli
