// The engine's own work on a 10,000-item vault, without network, keyring or disk: checking the item-list
// answer, `items()` (decrypt, parse, summaries, order), one search query over the summaries, and writing
// and reading the offline copy's text; the floor under the first two, parsing and opening alone; and each
// step of a `list` on its own (listStep*), its output included. Realistic items
// come from the dev server's benchmark provisioning. Times are the whole process's CPU (the thread pool included); the
// machine may be busy with other work.

#include "cli/ItemListOutput.h"
#include "crypto/Encoding.h"
#include "crypto/ItemCrypto.h"
#include "engine/ApiShapes.h"
#include "engine/ItemViews.h"
#include "engine/OfflineCopyRecord.h"
#include "server/RealisticVault.h"
#include "tests/support/EngineFixture.h"

#include <QCollator>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

#include <algorithm>
#include <vector>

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

// The steps of one `list`, each alone on one thread over the previous step's result, so that a profile
// can say which step costs what: the answer parsed, its shape checked, every item decrypted, summarised
// and sorted by name, and the list written. items() runs the middle three on the thread pool.

crypto::SealedItem sealedOf(const QJsonObject& record)
{
    const auto bytes = [&record](const QString& field) {
        return crypto::base64ToBytes(record.value(field).toString());
    };
    return {record.value(QStringLiteral("id")).toString(),
            {bytes(QStringLiteral("iv")), bytes(QStringLiteral("ciphertext")), bytes(QStringLiteral("tag"))},
            {}};
}

QList<QJsonValue> openedItems()
{
    QList<QJsonValue> opened;
    for (const QJsonValue& record : records())
        opened.append(crypto::openItem(test::account().provisioned.vaultKey, sealedOf(record.toObject())));
    return opened;
}

QList<engine::ItemSummary> summariesInRecordOrder()
{
    QList<engine::ItemSummary> summaries;
    const QList<QJsonValue> opened = openedItems();
    for (qsizetype i = 0; i < opened.size(); ++i) {
        const QJsonObject record = records().at(i).toObject();
        summaries.append(*engine::buildItemSummary(opened[i], record.value(QStringLiteral("id")).toString(), 2,
                                                   record.value(QStringLiteral("updatedAt")).toString(), {}));
    }
    return summaries;
}

void listStepAnswerParse(benchmark::State& state)
{
    const QByteArray text = answerText();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(text).isObject());
}

void listStepShapeCheck(benchmark::State& state)
{
    const QJsonValue answer = itemsAnswer();
    for (auto _ : state) {
        if (!engine::itemsAnswerShape().check(answer).ok)
            state.SkipWithError("the answer was refused");
    }
}

void listStepDecrypt(benchmark::State& state)
{
    const crypto::KeyHandle& key = test::account().provisioned.vaultKey;
    for (auto _ : state) {
        for (const QJsonValue& record : records())
            benchmark::DoNotOptimize(crypto::openItem(key, sealedOf(record.toObject())).isObject());
    }
}

void listStepSummaryBuild(benchmark::State& state)
{
    const QList<QJsonValue> opened = openedItems();
    const QString id = QStringLiteral("0b1f7c4e-2a9d-4c61-9e0a-5d3b8f2e7a10");
    const QString updatedAt = QStringLiteral("2026-11-02T08:15:00.000Z");
    for (auto _ : state) {
        for (const QJsonValue& item : opened)
            benchmark::DoNotOptimize(engine::buildItemSummary(item, id, 2, updatedAt, {}).has_value());
    }
}

void listStepSort(benchmark::State& state)
{
    const QList<engine::ItemSummary> summaries = summariesInRecordOrder();
    for (auto _ : state) {
        const QCollator collator;
        std::vector<QCollatorSortKey> keys;
        keys.reserve(size_t(summaries.size()));
        for (const engine::ItemSummary& item : summaries)
            keys.push_back(collator.sortKey(item.name));
        std::vector<const QCollatorSortKey*> order;
        order.reserve(keys.size());
        for (const QCollatorSortKey& key : keys)
            order.push_back(&key);
        std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->compare(*b) < 0; });
    }
}

// Written to /dev/null through a UTF-8 stream, as to standard output.
template <void (*write)(QTextStream&, const QList<engine::ItemSummary>&)> void listStepOutput(benchmark::State& state)
{
    const QList<engine::ItemSummary> summaries = summariesInRecordOrder();
    QFile sink(QStringLiteral("/dev/null"));
    if (!sink.open(QIODevice::WriteOnly))
        state.SkipWithError("/dev/null did not open");
    QTextStream out(&sink);
    for (auto _ : state) {
        write(out, summaries);
        out.flush();
    }
}

void listStepOutputLines(benchmark::State& state)
{
    listStepOutput<cli::writeItemLines>(state);
}

void listStepOutputJson(benchmark::State& state)
{
    listStepOutput<cli::writeItemsJson>(state);
}

#define LIST_STEP(step)                                                                                                \
    BENCHMARK(step)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5)->ReportAggregatesOnly(true)
LIST_STEP(listStepAnswerParse);
LIST_STEP(listStepShapeCheck);
LIST_STEP(listStepDecrypt);
LIST_STEP(listStepSummaryBuild);
LIST_STEP(listStepSort);
LIST_STEP(listStepOutputLines);
LIST_STEP(listStepOutputJson);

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
