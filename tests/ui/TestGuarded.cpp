// The interface's guarded await: a context destroyed while it waits is given nothing and never touched
// again; a living one gets the value, the completion or the exception of what it awaited.

#include "ui/context/Guarded.h"

#include <QCoreApplication>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QTest>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

using namespace tamrel::ui;

namespace {

// What the awaiting side did after its await; kept outside the context, which the test may destroy.
struct Record
{
    int reached = 0;
    int caught = 0;
    int value = 0;
};

QCoro::Task<int> valueWhenOpened(QFuture<void> gate)
{
    co_await gate;
    co_return 7;
}

QCoro::Task<int> valueAtOnce()
{
    co_return 7;
}

QCoro::Task<> doneWhenOpened(QFuture<void> gate)
{
    co_await gate;
}

QCoro::Task<int> failureWhenOpened(QFuture<void> gate)
{
    co_await gate;
    throw std::runtime_error("fault");
}

// A screen's coroutines as they are written: await through `guarded`, then return at once when told to.
class Screen : public QObject
{
public:
    QCoro::Task<> showValue(QFuture<void> gate, Record& record)
    {
        QCoro::Task<int> pending = valueWhenOpened(gate);
        co_await showFrom(pending, record);
    }

    QCoro::Task<> showValueAtOnce(Record& record)
    {
        QCoro::Task<int> pending = valueAtOnce();
        co_await showFrom(pending, record);
    }

    QCoro::Task<> showDone(QFuture<void> gate, Record& record)
    {
        QCoro::Task<> pending = doneWhenOpened(gate);
        const bool alive = co_await guarded(this, pending);
        if (!alive)
            co_return;
        noteReached(record);
    }

    QCoro::Task<> showFuture(QFuture<void> gate, Record& record)
    {
        const bool alive = co_await guarded(this, gate);
        if (!alive)
            co_return;
        noteReached(record);
    }

    QCoro::Task<> showFailure(QFuture<void> gate, Record& record)
    {
        QCoro::Task<int> pending = failureWhenOpened(gate);
        try {
            const std::optional<int> value = co_await guarded(this, pending);
            if (!value)
                co_return;
            noteReached(record);
        } catch (const std::runtime_error&) {
            ++record.caught;
        }
    }

private:
    QCoro::Task<> showFrom(QCoro::Task<int>& pending, Record& record)
    {
        const std::optional<int> value = co_await guarded(this, pending);
        if (!value)
            co_return;
        record.value = *value;
        noteReached(record);
    }

    // Touches the object, so that a sanitized run sees any access after it died.
    void noteReached(Record& record)
    {
        setObjectName(QStringLiteral("reached"));
        ++record.reached;
    }
};

} // namespace

class TestGuarded : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void givesNothingOnceTheContextDied_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dies");
        for (const char* kind : {"value", "task without value", "future"}) {
            QTest::addRow("%s, context lives", kind) << QString::fromLatin1(kind) << false;
            QTest::addRow("%s, context died while waiting", kind) << QString::fromLatin1(kind) << true;
        }
        // Finished before it is awaited, so there is no wait to die in.
        QTest::newRow("value at once") << QStringLiteral("value at once") << false;
    }

    void givesNothingOnceTheContextDied()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dies);
        QPromise<void> gate;
        gate.start();
        Record record;
        auto* screen = new Screen;
        QCoro::Task<> showing = kind == QLatin1String("value")           ? screen->showValue(gate.future(), record)
                                : kind == QLatin1String("value at once") ? screen->showValueAtOnce(record)
                                : kind == QLatin1String("future")        ? screen->showFuture(gate.future(), record)
                                                                         : screen->showDone(gate.future(), record);
        if (dies)
            delete screen;
        gate.finish();
        QCoro::waitFor(std::move(showing));

        QCOMPARE(record.reached, dies ? 0 : 1);
        const bool carriesValue = kind.startsWith(QLatin1String("value"));
        QCOMPARE(record.value, carriesValue && !dies ? 7 : 0);
        if (!dies)
            delete screen;
    }

    void passesAnExceptionOnOnlyWhileTheContextLives_data()
    {
        QTest::addColumn<bool>("dies");
        QTest::newRow("context lives") << false;
        QTest::newRow("context died while waiting") << true;
    }

    void passesAnExceptionOnOnlyWhileTheContextLives()
    {
        QFETCH(bool, dies);
        QPromise<void> gate;
        gate.start();
        Record record;
        auto* screen = new Screen;
        QCoro::Task<> showing = screen->showFailure(gate.future(), record);
        if (dies)
            delete screen;
        gate.finish();
        QCoro::waitFor(std::move(showing));

        QCOMPARE(record.caught, dies ? 0 : 1);
        QCOMPARE(record.reached, 0);
        if (!dies)
            delete screen;
    }
};

QTEST_GUILESS_MAIN(TestGuarded)
#include "TestGuarded.moc"
