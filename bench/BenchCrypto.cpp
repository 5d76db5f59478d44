// The two costs that decide how an unlock feels: one key derivation at the default cost, and opening
// every item of a large vault, one after another and spread over the thread pool.

#include "crypto/AccountKeys.h"
#include "crypto/Identifiers.h"
#include "crypto/ItemCrypto.h"
#include "crypto/provision/ContentKeys.h"

#include <QJsonObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <benchmark/benchmark.h>

#include <vector>

using namespace tamrel::crypto;

namespace {

constexpr int kVaultItems = 10000;

QJsonObject typicalLogin(int index)
{
    // About 600 bytes of JSON, like a login with notes.
    return {{QStringLiteral("kind"), QStringLiteral("login")},
            {QStringLiteral("name"), QStringLiteral("Account number %1").arg(index)},
            {QStringLiteral("username"), QStringLiteral("someone.%1@example.com").arg(index)},
            {QStringLiteral("password"), QStringLiteral("k3T!v9#Qz2&Lm8@Xp4^Rw7")},
            {QStringLiteral("url"), QStringLiteral("https://accounts.example.com/sign-in?from=%1").arg(index)},
            {QStringLiteral("notes"), QString(380, u'n')},
            {QStringLiteral("favorite"), false},
            {QStringLiteral("updatedAt"), 1765843200000.0}};
}

// The key is declared before the items and so exists by the time the constructor body seals with
// it. One key seals the whole vault, while each item gets its own new identifier.
struct Vault
{
    KeyHandle key = provision::newContentKey(false);
    std::vector<SealedItem> items;

    Vault()
    {
        items.reserve(kVaultItems);
        for (int i = 0; i < kVaultItems; ++i)
            items.push_back(sealItem(key, newItemId(), typicalLogin(i)));
    }
};

// Built on the first call and then shared, so both opening benchmarks work on the same items, and
// a run filtered to key derivation never pays for the sealing.
const Vault& vault()
{
    static const Vault shared;
    return shared;
}

void deriveKeysAtDefaultCost(benchmark::State& state)
{
    const QByteArray salt(16, 's');
    for (auto _ : state) {
        AccountKeys keys = deriveKeys(u"correct horse battery staple", salt, KdfParams::defaults());
        benchmark::DoNotOptimize(keys.authHash.data());
    }
}

void openVaultSequentially(benchmark::State& state)
{
    // Fetched ahead of the loop, which keeps building the vault out of the measured time.
    const Vault& v = vault();
    for (auto _ : state) {
        int opened = 0;
        for (const SealedItem& item : v.items)
            opened += openItem(v.key, item).isObject() ? 1 : 0;
        // Using the count stops the compiler from discarding the decryption as unused work.
        benchmark::DoNotOptimize(opened);
    }
    state.SetItemsProcessed(state.iterations() * kVaultItems);
}

void openVaultOnThreadPool(benchmark::State& state)
{
    const Vault& v = vault();
    for (auto _ : state) {
        // Blocks until the pool has opened every item, and returns the results in the order of the
        // input. The workers share the vault by const reference.
        const QList<QJsonValue> opened = QtConcurrent::blockingMapped<QList<QJsonValue>>(
            v.items, [&v](const SealedItem& item) { return openItem(v.key, item); });
        benchmark::DoNotOptimize(opened.size());
    }
    state.SetItemsProcessed(state.iterations() * kVaultItems);
}

} // namespace

BENCHMARK(deriveKeysAtDefaultCost)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(openVaultSequentially)->Unit(benchmark::kMillisecond);
// Wall time is measured here because the work is spread over pool threads, whose CPU time the
// default per-thread clock would miss; the items-per-second rate follows the same clock.
BENCHMARK(openVaultOnThreadPool)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
