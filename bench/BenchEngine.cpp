// The engine's own work on a 10,000-item vault, without network, keyring or disk: checking the item-list
// answer, `items()` (decrypt, parse, summaries, order), one search query over the summaries, and writing
// and reading the offline copy's text; and the floor under the first two, parsing and opening alone. Realistic items
// come from the dev server's benchmark provisioning. Times are the whole process's CPU (the thread pool included); the
// machine may be busy with other work.

#include "crypto/Encoding.h"
#include "crypto/ItemCrypto.h"
#include "engine/OfflineCopyRecord.h"
#include "server/RealisticVault.h"
#include "tests/support/EngineFixture.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

using namespace tamrel;

namespace {

constexpr int kVaultItems = 10000;

QJsonArray sealedItems()
{
    QJsonArray records;
    const QList<QJsonObject> items = server::realisticItems(kVaultItems, 1, {});
    for (const QJsonObject& item : items)
        records.append(test::account().serverItem(crypto::newItemId(), item, 2, records.size() + 1));
    return records;
}

const QJsonArray& records()
{
    static const QJsonArray shared = sealedItems();
    return shared;
}

QJsonObject itemsAnswer()
{
    return {{QStringLiteral("items"), records()}, {QStringLiteral("revision"), kVaultItems}};
}

// The answer as the server sends it, parsed and checked by the API client.
void answerParseAndCheck(benchmark::State& state)
{
    test::ScriptedServer server;
    const engine::ApiClient api(test::kOrigin, server.fetch());
    const QJsonObject answer = itemsAnswer();
    for (auto _ : state) {
        state.PauseTiming();
        server.ok(answer);
        state.ResumeTiming();
        const engine::ApiResult result = test::run(api.items(test::sessionToken()));
        if (!result.ok)
            state.SkipWithError("the answer was refused");
    }
}
BENCHMARK(answerParseAndCheck)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The item list's answer as the server sends it, envelope included.
QByteArray answerText()
{
    const QJsonObject envelope{{QStringLiteral("ok"), true}, {QStringLiteral("data"), itemsAnswer()}};
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

// The floor under answerParseAndCheck: the answer text parsed once with the JSON library every layer uses,
// nothing checked or kept.
void floorParse(benchmark::State& state)
{
    const QByteArray text = answerText();
    for (auto _ : state) {
        const QJsonDocument document = QJsonDocument::fromJson(text);
        if (!document.isObject())
            state.SkipWithError("the answer did not parse");
    }
}
BENCHMARK(floorParse)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The floor under answerParseAndCheck + items: only the work no list can skip with these libraries, on
// one thread. The answer text parsed once (QJsonDocument), then every record's body fields decoded and
// the item opened (AES-256-GCM and the item's JSON). No shape check, summary, order, offline copy or
// output. A long-lived process reuses its memory; a fresh one also pays the page faults of the first touch.
void floorParseAndOpen(benchmark::State& state)
{
    const QByteArray text = answerText();
    const crypto::KeyHandle& key = test::account().provisioned.vaultKey;
    for (auto _ : state) {
        const QJsonDocument document = QJsonDocument::fromJson(text);
        const QJsonArray list =
            document.object().value(QStringLiteral("data")).toObject().value(QStringLiteral("items")).toArray();
        qsizetype opened = 0;
        for (const QJsonValue& value : list) {
            const QJsonObject record = value.toObject();
            const auto bytes = [&record](const QString& field) {
                return crypto::base64ToBytes(record.value(field).toString());
            };
            const crypto::SealedItem sealed{
                record.value(QStringLiteral("id")).toString(),
                {bytes(QStringLiteral("iv")), bytes(QStringLiteral("ciphertext")), bytes(QStringLiteral("tag"))},
                {}};
            opened += crypto::openItem(key, sealed).isObject();
        }
        if (opened != kVaultItems)
            state.SkipWithError("items did not open");
    }
}
BENCHMARK(floorParseAndOpen)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The first list after the records changed: every item opened, summarised and ordered.
void items(benchmark::State& state)
{
    test::Fixture fixture;
    engine::VaultEngine& vault = fixture.startUnlocked(itemsAnswer());
    for (auto _ : state) {
        state.PauseTiming();
        fixture.unlocked()->recordsChanged();
        state.ResumeTiming();
        const QList<engine::ItemSummary> summaries = test::run(vault.items());
        if (summaries.size() != kVaultItems)
            state.SkipWithError("items missing");
    }
}
BENCHMARK(items)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5)->ReportAggregatesOnly(true);

// Every later list while the records stay as they are: what the agent answers most commands with.
void itemsUnchanged(benchmark::State& state)
{
    test::Fixture fixture;
    engine::VaultEngine& vault = fixture.startUnlocked(itemsAnswer());
    test::run(vault.items());
    for (auto _ : state) {
        const QList<engine::ItemSummary> summaries = test::run(vault.items());
        if (summaries.size() != kVaultItems)
            state.SkipWithError("items missing");
    }
}
BENCHMARK(itemsUnchanged)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// What `tamrel-cli list --search` asks of every summary.
void searchQuery(benchmark::State& state)
{
    test::Fixture fixture;
    engine::VaultEngine& vault = fixture.startUnlocked(itemsAnswer());
    const QList<engine::ItemSummary> summaries = test::run(vault.items());
    for (auto _ : state) {
        const QString search = engine::foldForSearch(QStringLiteral("account 12"));
        qsizetype found = 0;
        for (const engine::ItemSummary& item : summaries)
            found += item.matchesSearch(search);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(searchQuery)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

engine::OfflineCopy copyOfVault()
{
    return {test::kDeviceId, test::account().email, kVaultItems, test::account().vaultKeyRecord(),
            records(),       QJsonValue::Null,      {},          false};
}

void offlineCopySave(benchmark::State& state)
{
    const engine::OfflineCopy copy = copyOfVault();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine::offlineCopyJson(copy).size());
}
BENCHMARK(offlineCopySave)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void offlineCopyLoad(benchmark::State& state)
{
    const QByteArray text = engine::offlineCopyJson(copyOfVault());
    for (auto _ : state) {
        const std::optional<engine::OfflineCopy> copy = engine::parseOfflineCopy(text);
        if (!copy)
            state.SkipWithError("the copy was refused");
    }
}
BENCHMARK(offlineCopyLoad)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
