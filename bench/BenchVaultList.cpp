// The vault page's list work on vaults of 10,000 and 50,000 items: one search keystroke (filter, sort, model update),
// switching a kind tab, preparing a refresh, and the memory the prepared list adds per 1,000 items.

#include "engine/ItemKind.h"
#include "ui/vault/ItemListModel.h"
#include "ui/vault/VaultListing.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <iterator>
#include <memory>

using namespace tamrel;
using namespace tamrel::ui;

namespace {

constexpr int kSmallVault = 10000;
constexpr int kLargeVault = 50000;

// Summaries of the size a real vault has: names of 10-30 characters (some Arabic), an e-mail or bank name,
// an address for logins, the last digits for cards and accounts, a time stamp.
QList<engine::ItemSummary> realisticSummaries(int count)
{
    const QStringList services{QStringLiteral("Mail"),          QStringLiteral("Bank"),   QStringLiteral("Shop"),
                               QStringLiteral("مصرف الرافدين"), QStringLiteral("Travel"), QStringLiteral("بريد العمل"),
                               QStringLiteral("Cloud storage"), QStringLiteral("Forum")};
    const QStringList importance{QStringLiteral("normal"), QStringLiteral("normal"), QStringLiteral("important"),
                                 QStringLiteral("very_important"), QStringLiteral("sensitive")};
    QList<engine::ItemSummary> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        engine::ItemSummary item;
        item.id =
            QStringLiteral("%1-0000-4000-8000-%2").arg(i, 8, 10, QLatin1Char('0')).arg(i, 12, 10, QLatin1Char('0'));
        item.name = services.at(i % services.size()) + QStringLiteral(" account %1").arg(i);
        const int kind = i % 10;
        item.kind = kind < 7 ? engine::ItemKind::Login : kind < 9 ? engine::ItemKind::Card : engine::ItemKind::Bank;
        if (item.kind == engine::ItemKind::Login) {
            item.subtitle = QStringLiteral("someone.%1@example.com").arg(i);
            item.url = QStringLiteral("https://accounts.service%1.example.com/sign-in").arg(i % 500);
        } else {
            item.subtitle = QStringLiteral("Rafidain Bank");
            item.last4 = QStringLiteral("%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
        }
        item.favorite = i % 17 == 0;
        item.importance = importance.at(i % importance.size());
        item.version = 3;
        item.updatedAt = QStringLiteral("2025-%1-%2T10:%3:00.000Z")
                             .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                             .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                             .arg(i % 60, 2, 10, QLatin1Char('0'));
        item.needsReview = i % 97 == 0;
        items.append(item);
    }
    return items;
}

const QList<engine::ItemSummary>& summaries(int count)
{
    static const QList<engine::ItemSummary> small = realisticSummaries(kSmallVault);
    static const QList<engine::ItemSummary> large = realisticSummaries(kLargeVault);
    return count == kLargeVault ? large : small;
}

// A keystroke: the search text grows by one character, the derived values are computed and the model is
// given the new rows.
void searchKeystroke(benchmark::State& state)
{
    const auto index = std::make_shared<const ItemIndex>(summaries(int(state.range(0))), QStringLiteral("en"));
    ItemListModel model;
    const crypto::SectionList sections;
    const QStringList texts{QStringLiteral("a"),    QStringLiteral("ac"),        QStringLiteral("acc"),
                            QStringLiteral("acco"), QStringLiteral("account 1"), QStringLiteral("someone.12")};
    VaultFilters filters;
    filters.sort = SortMode::Date;
    deriveListing(*index, sections, false, filters); // the order is computed once per refresh
    int step = 0;
    for (auto _ : state) {
        filters.searchText = texts.at(step++ % texts.size());
        VaultListing listing = deriveListing(*index, sections, false, filters);
        model.setRows(index, listing.shown);
        benchmark::DoNotOptimize(listing.shown.size());
    }
}
BENCHMARK(searchKeystroke)
    ->Arg(kSmallVault)
    ->Arg(kLargeVault)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void switchKindTab(benchmark::State& state)
{
    const auto index = std::make_shared<const ItemIndex>(summaries(int(state.range(0))), QStringLiteral("ar"));
    ItemListModel model;
    const crypto::SectionList sections;
    VaultFilters filters;
    filters.sort = SortMode::Importance;
    deriveListing(*index, sections, false, filters);
    int step = 0;
    for (auto _ : state) {
        filters.kind = engine::kItemKinds[step++ % std::size(engine::kItemKinds)];
        VaultListing listing = deriveListing(*index, sections, false, filters);
        model.setRows(index, listing.shown);
        benchmark::DoNotOptimize(listing.shown.size());
    }
}
BENCHMARK(switchKindTab)
    ->Arg(kSmallVault)
    ->Arg(kLargeVault)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// What a refresh costs: folding the search texts, the collation keys and the first order.
void prepareRefresh(benchmark::State& state)
{
    for (auto _ : state) {
        ItemIndex index(summaries(int(state.range(0))), QStringLiteral("ar"));
        benchmark::DoNotOptimize(index.order(SortMode::Date).size());
    }
}
BENCHMARK(prepareRefresh)
    ->Arg(kSmallVault)
    ->Arg(kLargeVault)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The heap the prepared list and a full model add beyond the summaries themselves (which it shares).
void memoryPerThousandItems(benchmark::State& state)
{
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        auto index = std::make_shared<const ItemIndex>(summaries(int(state.range(0))), QStringLiteral("en"));
        for (SortMode mode : {SortMode::Default, SortMode::Date, SortMode::Importance})
            index->order(mode);
        ItemListModel model;
        model.setRows(index, index->order(SortMode::Date));
        const std::size_t after = mallinfo2().uordblks;
        state.counters["KiB_per_1000_items"] = double(after - before) / 1024.0 / (double(state.range(0)) / 1000.0);
    }
}
BENCHMARK(memoryPerThousandItems)->Arg(kSmallVault)->Arg(kLargeVault)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
