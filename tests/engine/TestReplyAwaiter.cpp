// Awaiting a callback or a signal: the coroutine resumes after the emission, so it may destroy the emitter.

#include "engine/ReplyAwaiter.h"

#include <QObject>
#include <QPointer>
#include <QTest>

#include <qcoro/qcorotask.h>

using tamrel::engine::ReplyAwaiter;
using tamrel::engine::whenEmitted;

namespace {

// Like a keychain job or a network reply, it goes on touching itself after it has emitted.
class Emitter : public QObject
{
    Q_OBJECT

public:
    void finish()
    {
        m_emitting = true;
        Q_EMIT finished(7);
        m_emitting = false;
        ++m_finishCount;
    }
    bool isEmitting() const { return m_emitting; }

Q_SIGNALS:
    void finished(int value);

private:
    bool m_emitting = false;
    int m_finishCount = 0;
};

struct Resumed
{
    bool insideEmission = true;
    int value = 0;
};

// Awaits the emitter, then destroys it as the end of a command destroys its host objects.
QCoro::Task<Resumed> awaitThenDestroy(Emitter* emitter, bool viaSignal)
{
    Resumed resumed;
    if (viaSignal) {
        ReplyAwaiter<bool> signalled(whenEmitted(emitter, &Emitter::finished));
        co_await signalled;
        resumed.value = 7;
    } else {
        ReplyAwaiter<int> reply([emitter](ReplyAwaiter<int>::Deliver deliver) {
            QObject::connect(emitter, &Emitter::finished, emitter, [deliver](int value) { deliver(value); });
        });
        resumed.value = co_await reply;
    }
    resumed.insideEmission = emitter->isEmitting();
    delete emitter;
    co_return resumed;
}

QCoro::Task<int> awaitImmediate(QList<int> deliveries)
{
    ReplyAwaiter<int> reply([&deliveries](ReplyAwaiter<int>::Deliver deliver) {
        for (int value : deliveries)
            deliver(value);
    });
    const int value = co_await reply;
    co_return value;
}

} // namespace

class TestReplyAwaiter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resumesAfterTheEmission_data()
    {
        QTest::addColumn<bool>("viaSignal");
        QTest::newRow("callback") << false;
        QTest::newRow("signal") << true;
    }

    void resumesAfterTheEmission()
    {
        QFETCH(bool, viaSignal);
        auto* emitter = new Emitter;
        QPointer<Emitter> watched(emitter);
        QCoro::Task<Resumed> task = awaitThenDestroy(emitter, viaSignal);
        emitter->finish(); // must return before the coroutine goes on and frees the emitter
        QVERIFY(!task.isReady());
        QVERIFY(watched);
        const Resumed resumed = QCoro::waitFor(std::move(task));
        QVERIFY(!resumed.insideEmission);
        QCOMPARE(resumed.value, 7);
        QVERIFY(!watched);
    }

    void answerBeforeSuspendingGoesOnAtOnce()
    {
        // No event-loop turn in between: the answer was there before the coroutine could wait. The first
        // delivery wins.
        const QList<int> deliveries{3, 4};
        QCoro::Task<int> task = awaitImmediate(deliveries);
        QVERIFY(task.isReady());
        QCOMPARE(QCoro::waitFor(std::move(task)), 3);
    }
};

QTEST_GUILESS_MAIN(TestReplyAwaiter)
#include "TestReplyAwaiter.moc"
