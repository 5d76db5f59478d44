// The work the engine starts on its own (restoring the stored session, refreshing the auto-save settings)
// is still waiting when a short-lived engine is destroyed; it must not come back into it. The sanitizer run
// is what sees a resumption into freed memory.

#include "engine/VaultEngine.h"

#include "tests/support/EngineFixture.h"
#include "tests/support/FetchGate.h"

#include <QFuture>
#include <QPromise>
#include <QTest>

#include <qcoro/qcorofuture.h>

using namespace tamrel;
using namespace tamrel::engine;
using namespace tamrel::test;

namespace {

const QString kAutoSavePath = QStringLiteral("/api/account/auto-save");

// A store whose session read waits until released, like a Secret Service that takes its time.
class SlowStore : public DesktopStore
{
public:
    SlowStore() { m_release.start(); }

    QCoro::Task<std::optional<StoredSession>> loadSession() override
    {
        ++reads;
        const QFuture<void> released = m_release.future();
        co_await released;
        ++answered;
        co_return std::optional<StoredSession>(session);
    }
    QCoro::Task<std::optional<crypto::PinBlob>> loadPin(QString deviceId) override
    {
        ++pinReads;
        return DesktopStore::loadPin(std::move(deviceId));
    }
    void release() { m_release.finish(); }

    int reads = 0;
    int answered = 0;
    int pinReads = 0;

private:
    QPromise<void> m_release;
};

} // namespace

class TestEngineLifetime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void destroyedDuringTheSessionRestore()
    {
        auto store = std::make_shared<SlowStore>();
        store->session = StoredSession{sessionToken(), account().email, kDeviceId};
        store->pins.insert(kDeviceId, pinBlobFor(kDeviceId));
        EngineDependencies dependencies;
        dependencies.api = std::make_shared<ApiClient>(kOrigin, ScriptedServer().fetch());
        dependencies.store = store;
        auto vault = std::make_unique<VaultEngine>(std::move(dependencies));
        QCOMPARE(store->reads, 1);
        QVERIFY(!vault->isReady());

        vault.reset();
        store->release();
        QTRY_COMPARE(store->answered, 1);
        // The restore found its engine gone and ended there, letting go of the store.
        QCOMPARE(store->pinReads, 0);
        QTRY_COMPARE(store.use_count(), 1);
    }

    void destroyedWhileTheAutoSaveRefreshWaits()
    {
        Fixture f;
        FetchGate gate(kAutoSavePath);
        f.wrapFetch = [&gate](FetchFunction inner) {
            return gate.wrap(std::move(inner));
        };
        VaultEngine& vault = f.startLocked();
        // The refresh is held, so the opening's other answers come first and its own comes last.
        f.server.ok(account().vaultKeyRecord()).ok(account().vaultKeyRecord());
        f.server.ok(itemsAnswer()).ok(sharedAnswer()).ok(foldersAnswer());
        QCOMPARE(run(vault.unlock(account().password)).status.state, engine::SessionState::Unlocked);
        QVERIFY(gate.isHolding());

        f.engine.reset();
        f.server.ok(autoSaveAnswer());
        gate.open();
        QTRY_COMPARE(f.server.pendingAnswers(), 0);
        // The answer reached the refresh, which must have found its engine gone.
        QCoreApplication::processEvents();
    }
};

QTEST_GUILESS_MAIN(TestEngineLifetime)
#include "TestEngineLifetime.moc"
