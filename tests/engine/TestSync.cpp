/*
 * Checks how the server's changes reach the unlocked state. The first tests merge changes into a
 * bare map by version; the others run whole syncs against a scripted server. A run asks for the
 * auto-save setting, then for pages of changes since the held revision until one says there is no
 * more or twenty are read, then for the shared data and the folders, so answers are queued in that
 * order. Time comes from f.clock, which tests move by hand. A run belongs to the state it began
 * with: the last test locks and unlocks in the middle of one.
 */
#include "engine/SyncMerge.h"
#include "engine/VaultEngine.h"

#include "tests/support/EngineErrorText.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/FetchGate.h"

#include <QJsonArray>
#include <QTest>

#include <optional>

using namespace tamrel;
using namespace tamrel::engine;
using namespace tamrel::test;

namespace {

const QString kOtherId = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
const QString kAutoSavePath = QStringLiteral("GET /api/account/auto-save");
const QString kSharedPath = QStringLiteral("GET /api/desktop/shared");
const QString kFoldersPath = QStringLiteral("GET /api/vault/folders");

QString syncPath(qint64 since)
{
    return QStringLiteral("GET /api/vault/sync?since=") + QString::number(since);
}

// One answer of the sync endpoint. With more set, the run asks again from this revision; with
// reset set, it drops what it holds and fetches the full list of items.
QJsonObject page(const QJsonArray& changes, qint64 revision, bool more = false, bool reset = false)
{
    return {{QStringLiteral("changes"), changes},
            {QStringLiteral("revision"), revision},
            {QStringLiteral("more"), more},
            {QStringLiteral("reset"), reset}};
}

QJsonObject login(const QString& name)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("username"), QStringLiteral("amal")}};
}

// What is left of a deleted item: its numbers and the mark, without content.
QJsonObject tombstone(const QString& id, qint64 version, qint64 revision)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("version"), version},
            {QStringLiteral("revision"), revision},
            {QStringLiteral("deleted"), true}};
}

// A cut-down record for the merge tests. The marker tells which of two records survived, which the
// version cannot do when both have the same one.
QJsonObject change(const QString& id, qint64 version, const QString& marker, bool deleted = false)
{
    QJsonObject record{
        {QStringLiteral("id"), id}, {QStringLiteral("version"), version}, {QStringLiteral("marker"), marker}};
    if (deleted)
        record.insert(QStringLiteral("deleted"), true);
    return record;
}

} // namespace

class TestSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mergeFollowsTheVersionRule_data()
    {
        QTest::addColumn<int>("held"); // version of the held record; 0 for none
        QTest::addColumn<int>("incoming");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("outcome"); // "held", "incoming" or "absent"
        // The incoming record wins from an equal version upward: 2 against a held 3 is ignored, 3
        // and 4 replace it. Deletions follow the same comparison, but leave no record behind.
        QTest::newRow("lower version is ignored") << 3 << 2 << false << QStringLiteral("held");
        QTest::newRow("equal version takes the server's copy") << 3 << 3 << false << QStringLiteral("incoming");
        QTest::newRow("higher version replaces") << 3 << 4 << false << QStringLiteral("incoming");
        QTest::newRow("tombstone with equal version removes") << 3 << 3 << true << QStringLiteral("absent");
        QTest::newRow("tombstone with higher version removes") << 3 << 5 << true << QStringLiteral("absent");
        QTest::newRow("tombstone with lower version is ignored") << 3 << 2 << true << QStringLiteral("held");
        QTest::newRow("tombstone for an unknown id") << 0 << 1 << true << QStringLiteral("absent");
        QTest::newRow("unknown id is added") << 0 << 1 << false << QStringLiteral("incoming");
    }

    void mergeFollowsTheVersionRule()
    {
        QFETCH(int, held);
        QFETCH(int, incoming);
        QFETCH(bool, deleted);
        QFETCH(QString, outcome);
        QHash<QString, QJsonObject> records{{kOtherId, change(kOtherId, 1, QStringLiteral("bystander"))}};
        if (held)
            records.insert(kItemId, change(kItemId, held, QStringLiteral("held")));

        mergeChanges(records, QJsonArray{change(kItemId, incoming, QStringLiteral("incoming"), deleted)});

        if (outcome == QStringLiteral("absent"))
            QVERIFY(!records.contains(kItemId));
        else
            QCOMPARE(records.value(kItemId).value(QStringLiteral("marker")).toString(), outcome);
        QCOMPARE(records.value(kOtherId).value(QStringLiteral("marker")).toString(), QStringLiteral("bystander"));
    }

    void mergeAppliesAPageInOrder()
    {
        QHash<QString, QJsonObject> records;
        // Version 4 arrives after 5 and is ignored. The tombstone for the other id finds nothing
        // and leaves nothing, so the record after it is added although it has the same version 2.
        mergeChanges(records,
                     QJsonArray{change(kItemId, 5, QStringLiteral("v5")), change(kItemId, 4, QStringLiteral("v4")),
                                change(kOtherId, 2, QStringLiteral("gone"), true),
                                change(kOtherId, 2, QStringLiteral("back"))});
        QCOMPARE(records.value(kItemId).value(QStringLiteral("marker")).toString(), QStringLiteral("v5"));
        QCOMPARE(records.value(kOtherId).value(QStringLiteral("marker")).toString(), QStringLiteral("back"));
    }

    void unforcedSyncWaitsThirtySeconds_data()
    {
        QTest::addColumn<bool>("force");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<bool>("runs");
        // One millisecond below the limit and the limit itself: a wait of exactly 30000 ms is
        // enough.
        QTest::newRow("29999 ms after the last sync") << false << qint64(29999) << false;
        QTest::newRow("30000 ms after the last sync") << false << qint64(30000) << true;
        QTest::newRow("forced at once") << true << qint64(0) << true;
    }

    void unforcedSyncWaitsThirtySeconds()
    {
        QFETCH(bool, force);
        QFETCH(qint64, elapsed);
        QFETCH(bool, runs);
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        // Unlocking counts as a sync at kStart, so the wait is measured from there.
        f.clock = kStart + elapsed;
        if (runs)
            f.server.ok(autoSaveAnswer()).ok(page({}, 7)).ok(sharedAnswer()).ok(foldersAnswer());

        const EngineResult result = run(vault.sync(force));
        QVERIFY(!result.error);
        if (runs) {
            QCOMPARE(f.paths(), QStringList({kAutoSavePath, syncPath(7), kSharedPath, kFoldersPath}));
            QCOMPARE(f.unlocked()->syncedAt, f.clock);
        } else {
            // Coming too early is no failure: the call sends nothing and returns no error.
            QVERIFY(f.server.requests().isEmpty());
            QCOMPARE(f.unlocked()->syncedAt, kStart);
        }
    }

    void overlappingSyncsShareOneRun()
    {
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        // The task is begun inside the callback and awaited after the first run, so it is kept out
        // here.
        std::optional<QCoro::Task<EngineResult>> second;
        // The second caller arrives while the first run waits for its page.
        f.server.ok(autoSaveAnswer())
            .ok(page({account().serverItem(kOtherId, login(QStringLiteral("Mail")))}, 8),
                [&] { second.emplace(vault.sync(true)); })
            .ok(autoSaveAnswer())
            .ok(sharedAnswer())
            .ok(foldersAnswer());

        QVERIFY(!run(vault.sync(true)).error);
        QVERIFY(second.has_value());
        const EngineResult joined = run(std::move(*second));
        QVERIFY(!joined.error);
        QCOMPARE(joined.status.itemCount, 2);
        // The second caller asked for its own auto-save answer while the page was pending, but the
        // changes, the shared data and the folders were each fetched once for both.
        QCOMPARE(f.paths(), QStringList({kAutoSavePath, syncPath(7), kAutoSavePath, kSharedPath, kFoldersPath}));
        QCOMPARE(f.server.unexpected(), 0);
    }

    void resetReplacesTheWholeMap()
    {
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        const QJsonObject mail = account().serverItem(kOtherId, login(QStringLiteral("Mail")), 3, 40);
        f.server.ok(autoSaveAnswer())
            .ok(page({}, 99, false, true))
            .ok(QJsonObject{{QStringLiteral("items"), QJsonArray{mail}}, {QStringLiteral("revision"), 42}})
            .ok(sharedAnswer())
            .ok(foldersAnswer());

        QVERIFY(!run(vault.sync(true)).error);
        // The item from the opening is gone, since the full list does not name it.
        QCOMPARE(vault.records(), QList<QJsonObject>({mail}));
        // The revision has to go with the items held, so it is 42 from the full list, not 99 from
        // the page that called for the reset.
        QCOMPARE(f.unlocked()->revision, 42);
        QCOMPARE(f.paths(), QStringList({kAutoSavePath, syncPath(7), QStringLiteral("GET /api/vault/items"),
                                         kSharedPath, kFoldersPath}));
        vault.lock();
        QVERIFY(vault.records().isEmpty());
    }

    void stopsAfterTwentyPages()
    {
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        f.server.ok(autoSaveAnswer());
        // The server would go on: every page says there is more.
        for (int n = 1; n <= 20; ++n)
            f.server.ok(page({account().serverItem(kOtherId, login(QStringLiteral("Mail")), n, 7 + n)}, 7 + n, true));
        f.server.ok(sharedAnswer()).ok(foldersAnswer());
        f.clock += 60000;

        QVERIFY(!run(vault.sync(true)).error);
        // Page n carries revision 7 + n, so the requests run from since=7 to since=26 and the
        // twentieth page brings the state to 27.
        QCOMPARE(f.paths().count(QStringLiteral("GET /api/vault/sync?since=26")), 1);
        QCOMPARE(f.paths().filter(QStringLiteral("/api/vault/sync")).size(), 20);
        // Stopping at the limit is a normal end: the shared data and folders are still fetched and
        // the sync time is set.
        QCOMPARE(f.paths().constLast(), kFoldersPath);
        QCOMPARE(f.unlocked()->revision, 27);
        QCOMPARE(f.unlocked()->records.value(kOtherId).value(QStringLiteral("version")).toInteger(), 20);
        QCOMPARE(f.unlocked()->syncedAt, f.clock);

        // The next run goes on from the last page read.
        f.server.ok(autoSaveAnswer()).ok(page({}, 27)).ok(sharedAnswer()).ok(foldersAnswer());
        // After this, index 0 is the auto-save request of the new run and index 1 its first page.
        f.server.clearRequests();
        QVERIFY(!run(vault.sync(true)).error);
        QCOMPARE(f.paths().at(1), syncPath(27));
    }

    void failureKeepsTheMergedPages_data()
    {
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::newRow("no connection") << 0 << QString() << QStringLiteral("network");
        QTest::newRow("rate limited") << 429 << QStringLiteral("slow_down") << QStringLiteral("rate_limited");
        QTest::newRow("server fault") << 500 << QStringLiteral("internal") << QStringLiteral("error");
        QTest::newRow("revoked session") << 401 << QStringLiteral("unauthorized") << QStringLiteral("signed_out");
    }

    void failureKeepsTheMergedPages()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, error);
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        const std::shared_ptr<UnlockedState> unlocked = f.unlocked();
        f.server.ok(autoSaveAnswer())
            .ok(page({account().serverItem(kOtherId, login(QStringLiteral("Mail")))}, 8, true));
        if (status == 0)
            f.server.dropConnection();
        else
            f.server.fail(status, code);
        f.clock += 60000;

        const EngineResult result = run(vault.sync(true));
        QCOMPARE(test::errorKeyOf(result.error), error);
        // The first page moves the revision to 8 and says there is more, so the request that fails
        // is the one since 8.
        QCOMPARE(f.paths(), QStringList({kAutoSavePath, syncPath(7), syncPath(8)}));
        if (error == QStringLiteral("signed_out")) {
            QCOMPARE(result.status.state, engine::SessionState::SignedOut);
            QCOMPARE(result.status.notice, engine::StatusNotice::SignedOut);
            QVERIFY(!f.store->session);
            return;
        }
        QCOMPARE(result.status.state, engine::SessionState::Unlocked);
        QCOMPARE(unlocked->revision, 8);
        QVERIFY(unlocked->records.contains(kOtherId));
        // The merged page stays and the revision with it, but a failed run does not count as a
        // sync, so it does not put off the next unforced one.
        QCOMPARE(unlocked->syncedAt, kStart);
    }

    void storeFailingAsTheSessionEndsIsAnInternalError()
    {
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        f.server.ok(autoSaveAnswer()).fail(401, QStringLiteral("unauthorized"));
        // Set after the unlock, so that opening the vault is not disturbed and the failure falls
        // on the end of the session.
        f.store->failWrites = true;
        f.clock += 60000;

        const EngineResult result = run(vault.sync(true));
        // The failed store outranks the sign-out in the error, while the state is signed out all
        // the same.
        QCOMPARE(result.error, std::optional<EngineError>(EngineError::Internal));
        // The command line and the JSON answers still read the general key.
        QCOMPARE(test::errorKeyOf(result.error), QStringLiteral("error"));
        QCOMPARE(result.status.state, engine::SessionState::SignedOut);
    }

    void offlineStateGoesOnlineOnlyBySyncing_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("server reachable") << true;
        QTest::newRow("still unreachable") << false;
    }

    void offlineStateGoesOnlineOnlyBySyncing()
    {
        QFETCH(bool, reachable);
        Fixture f;
        VaultEngine& vault = f.startOffline();
        f.server.ok(autoSaveAnswer());
        if (reachable)
            f.server.ok(page({}, 7)).ok(sharedAnswer()).ok(foldersAnswer());
        else
            f.server.dropConnection();

        // Entered from the copy, the state has never synced: an unforced sync runs at once.
        const EngineResult result = run(vault.sync(false));
        QCOMPARE(result.error, reachable ? std::nullopt : std::optional(engine::EngineError::Network));
        QCOMPARE(result.status.offline, !reachable);
        // A state entered from the copy starts with a sync time of 0, and a failed attempt leaves
        // it there, offline and unsaved.
        QCOMPARE(f.unlocked()->syncedAt, reachable ? kStart : 0);
        QCOMPARE(f.cache->saves, reachable ? 1 : 0);
        QCOMPARE(f.paths().contains(kSharedPath), reachable);
    }

    void lockDuringARunLeavesTheNextStateAlone()
    {
        Fixture f;
        FetchGate gate(QStringLiteral("/api/vault/sync"));
        // Has to be set before the vault is started, so that the engine's requests go through the
        // gate.
        f.wrapFetch = [&gate](FetchFunction inner) {
            return gate.wrap(std::move(inner));
        };
        VaultEngine& vault = f.startUnlocked();
        const std::shared_ptr<UnlockedState> before = f.unlocked();

        f.server.ok(autoSaveAnswer());
        QCoro::Task<EngineResult> stale = vault.sync(true);
        // A QCoro task runs at once until it first has to wait, so the run has already reached the
        // gate when sync returns.
        QVERIFY(gate.isHolding());

        vault.lock();
        f.server.ok(account().vaultKeyRecord()).ok(account().vaultKeyRecord());
        f.scriptOpening();
        QCOMPARE(run(vault.unlock(account().password)).status.state, engine::SessionState::Unlocked);
        const std::shared_ptr<UnlockedState> next = f.unlocked();
        QVERIFY(next != before);

        // The new state syncs by itself rather than waiting for a run that belongs to the old one.
        f.server.ok(autoSaveAnswer())
            .ok(page({account().serverItem(kOtherId, login(QStringLiteral("Mail")))}, 8))
            .ok(sharedAnswer())
            .ok(foldersAnswer());
        // The gate is still shut and holds the old run; this run's own page request gets past it.
        QCoro::Task<EngineResult> fresh = vault.sync(true);
        if (!fresh.isReady()) {
            // Joined the old run: let both end before failing, so nothing outlives the engine.
            gate.open();
            run(std::move(stale));
            run(std::move(fresh));
            QFAIL("the new state's sync waited for the old state's run");
        }
        QVERIFY(!run(std::move(fresh)).error);
        QCOMPARE(next->revision, 8);

        // Now the old run's answer arrives: it would delete the item and move the revision far ahead.
        f.server.ok(page({tombstone(kItemId, 9, 99)}, 99));
        // The held request reaches the server once the gate opens. Clearing the list now leaves
        // that request as the one the last check sees.
        f.server.clearRequests();
        gate.open();
        const EngineResult result = run(std::move(stale));
        QVERIFY(!result.error);
        // The old run ends without an error and reports the state that is current now.
        QCOMPARE(result.status.state, engine::SessionState::Unlocked);
        QCOMPARE(next->revision, 8);
        QVERIFY(next->records.contains(kItemId));
        // The late page is not merged into the old state either.
        QCOMPARE(before->revision, 7);
        QVERIFY(before->records.contains(kItemId));
        // The old run asked nothing more after its answer (no shared data, no folders).
        QCOMPARE(f.paths(), QStringList({syncPath(7)}));
        // The late answer was taken, so the run really had the page in hand when it dropped it.
        QCOMPARE(f.server.pendingAnswers(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSync)
#include "TestSync.moc"
