#include "host/HostEvents.h"
#include "host/LockMonitor.h"
#include "host/ScreenLockQuery.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QList>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>

using namespace std::chrono_literals;
using tamrel::host::HostEvents;
using tamrel::host::LockMonitor;
using tamrel::host::ScreenLockQuery;

namespace {

enum class Answer { Absent, Locked, Unlocked, NotBoolean, Failure, Silent };

// A stand-in for the screen saver or logind on the private session bus. It answers only the exact call the
// real service would get; anything else is an error, so a wrong name, path or property reads "not locked".
class FakeLockService : public QDBusVirtualObject
{
public:
    struct Call
    {
        QString service;
        QString path;
        QString interface;
        QString member;
        QVariantList arguments;
        bool variantReply = false; // Properties.Get answers a variant
    };

    FakeLockService(QDBusConnection bus, Call call) : m_bus(std::move(bus)), m_call(std::move(call))
    {
        m_bus.registerVirtualObject(m_call.path, this, QDBusConnection::SingleNode);
    }
    ~FakeLockService() override
    {
        m_bus.unregisterObject(m_call.path);
        m_bus.unregisterService(m_call.service);
    }

    // Main thread: an absent service has no owner of its name on the bus.
    void present(bool present)
    {
        if (present)
            m_bus.registerService(m_call.service);
        else
            m_bus.unregisterService(m_call.service);
    }
    // Any thread.
    void answer(Answer answer) { m_answer = answer; }
    void set(Answer answer)
    {
        present(answer != Answer::Absent);
        m_answer = answer;
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != m_call.interface || message.member() != m_call.member ||
            message.arguments() != m_call.arguments) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("unexpected call")));
            return true;
        }
        QVariant value;
        switch (m_answer.load()) {
        case Answer::Silent:
            return true;
        case Answer::Absent:
        case Answer::Failure:
            connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("scripted failure")));
            return true;
        case Answer::NotBoolean:
            value = QVariant(1);
            break;
        case Answer::Locked:
        case Answer::Unlocked:
            value = QVariant(m_answer.load() == Answer::Locked);
            break;
        }
        connection.send(message.createReply(m_call.variantReply ? QVariant::fromValue(QDBusVariant(value)) : value));
        return true;
    }

private:
    QDBusConnection m_bus;
    Call m_call;
    std::atomic<Answer> m_answer{Answer::Unlocked};
};

struct Step
{
    std::chrono::nanoseconds advance;
    bool locked = false;
};
using Script = QList<Step>;

Script cycles(int count, bool locked, std::chrono::nanoseconds advance = 2s)
{
    return Script(count, Step{advance, locked});
}

// The monitor's clock and pause: each pause plays the next step (moves the wall clock, sets the screen
// saver's answer) and returns; when the script is over, the pause waits for the monitor to stop.
class ScriptedCycles
{
public:
    ScriptedCycles(Script steps, FakeLockService& screenSaver) : m_steps(std::move(steps)), m_screenSaver(screenSaver)
    {}

    std::chrono::system_clock::time_point now() const { return std::chrono::system_clock::time_point(m_now.load()); }

    void pause(std::chrono::milliseconds interval, std::stop_token stop)
    {
        std::unique_lock lock(m_mutex);
        m_pauses.append(interval);
        if (m_next < m_steps.size()) {
            const Step step = m_steps.at(m_next++);
            m_now = m_now.load() + step.advance;
            m_screenSaver.answer(step.locked ? Answer::Locked : Answer::Unlocked);
            return;
        }
        m_finished = true;
        m_idle.wait(lock, stop, [] { return false; });
    }

    bool finished() const
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }
    QList<std::chrono::milliseconds> pauses() const
    {
        std::lock_guard lock(m_mutex);
        return m_pauses;
    }

private:
    const Script m_steps;
    FakeLockService& m_screenSaver;
    std::atomic<std::chrono::nanoseconds> m_now{std::chrono::seconds(1'700'000'000)};
    mutable std::mutex m_mutex;
    std::condition_variable_any m_idle;
    qsizetype m_next = 0;
    bool m_finished = false;
    QList<std::chrono::milliseconds> m_pauses;
};

} // namespace

Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(Script)

class TestLockMonitor : public QObject
{
    Q_OBJECT

    // The fakes answer on their own thread, as a separate process would, so a blocking query from the main
    // thread or the monitor's is served without the main loop.
    QThread m_serviceThread;
    std::unique_ptr<FakeLockService> m_screenSaver;
    std::unique_ptr<FakeLockService> m_login;

    static ScreenLockQuery query() { return {QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), 300}; }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a private D-Bus session (tests/support/test-session.sh)");
        const QDBusConnection fakes =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fakes"));
        QVERIFY(fakes.isConnected());
        m_serviceThread.start();
        m_screenSaver = std::make_unique<FakeLockService>(
            fakes, FakeLockService::Call{QStringLiteral("org.freedesktop.ScreenSaver"),
                                         QStringLiteral("/org/freedesktop/ScreenSaver"),
                                         QStringLiteral("org.freedesktop.ScreenSaver"),
                                         QStringLiteral("GetActive"),
                                         {},
                                         false});
        m_login = std::make_unique<FakeLockService>(
            fakes,
            FakeLockService::Call{QStringLiteral("org.freedesktop.login1"),
                                  QStringLiteral("/org/freedesktop/login1/session/auto"),
                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QStringLiteral("Get"),
                                  {QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("LockedHint")},
                                  true});
        m_screenSaver->moveToThread(&m_serviceThread);
        m_login->moveToThread(&m_serviceThread);
    }

    void cleanupTestCase()
    {
        m_serviceThread.quit();
        m_serviceThread.wait();
        m_screenSaver.reset();
        m_login.reset();
    }

    void screenLockQuery_data()
    {
        QTest::addColumn<Answer>("screenSaver");
        QTest::addColumn<Answer>("login");
        QTest::addColumn<bool>("locked");
        QTest::newRow("screen saver active") << Answer::Locked << Answer::Absent << true;
        QTest::newRow("screen saver inactive") << Answer::Unlocked << Answer::Absent << false;
        QTest::newRow("screen saver inactive, session locked") << Answer::Unlocked << Answer::Locked << true;
        QTest::newRow("no screen saver, session locked") << Answer::Absent << Answer::Locked << true;
        QTest::newRow("no screen saver, session unlocked") << Answer::Absent << Answer::Unlocked << false;
        QTest::newRow("nothing answers") << Answer::Absent << Answer::Absent << false;
        QTest::newRow("answers not boolean") << Answer::NotBoolean << Answer::NotBoolean << false;
        QTest::newRow("both fail") << Answer::Failure << Answer::Failure << false;
        QTest::newRow("silent screen saver, session locked") << Answer::Silent << Answer::Locked << true;
        QTest::newRow("silent screen saver, silent logind") << Answer::Silent << Answer::Silent << false;
    }

    void screenLockQuery()
    {
        QFETCH(Answer, screenSaver);
        QFETCH(Answer, login);
        QFETCH(bool, locked);
        m_screenSaver->set(screenSaver);
        m_login->set(login);
        QCOMPARE(query().isLocked(), locked);
    }

    void monitor_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<QStringList>("reasons");
        const QString sleep = QStringLiteral("sleep");
        const QString osLock = QStringLiteral("os-lock");

        QTest::newRow("steady cycles") << cycles(5, false) << QStringList();
        QTest::newRow("slept a minute") << cycles(2, false) + cycles(1, false, 62s) + cycles(2, false)
                                        << QStringList{sleep};
        QTest::newRow("clock set forward 30 s") << cycles(1, false, 30s) << QStringList{sleep};
        QTest::newRow("exactly 20 s") << cycles(1, false, 20s) << QStringList();
        QTest::newRow("20.001 s") << cycles(1, false, 20001ms) << QStringList{sleep};
        QTest::newRow("20 s and a nanosecond") << cycles(1, false, 20s + 1ns) << QStringList{sleep};
        QTest::newRow("clock set back an hour") << cycles(1, false, -1h) + cycles(2, false) << QStringList();
        QTest::newRow("locked for ten minutes") << cycles(1, false) + cycles(300, true) << QStringList{osLock};
        QTest::newRow("locked, unlocked, locked again")
            << cycles(2, true) + cycles(1, false) + cycles(2, true) << QStringList{osLock, osLock};
        QTest::newRow("started while locked") << cycles(1, true) << QStringList{osLock};
        QTest::newRow("woke up locked") << cycles(1, false) + cycles(1, true, 60s) << QStringList{sleep, osLock};
        QTest::newRow("slept while locked") << cycles(1, true) + cycles(1, true, 60s) << QStringList{osLock, sleep};
    }

    // The monitor's own thread, clock arithmetic and state machine, with the screen saver answering over
    // D-Bus; events arrive on the main thread in cycle order.
    void monitor()
    {
        QFETCH(Script, script);
        QFETCH(QStringList, reasons);
        m_screenSaver->set(Answer::Unlocked);
        m_login->set(Answer::Absent);

        HostEvents events;
        QSignalSpy locks(&events, &HostEvents::lock);
        auto time = std::make_shared<ScriptedCycles>(script, *m_screenSaver);
        {
            LockMonitor monitor(events, {[time] { return time->now(); },
                                         [time](std::chrono::milliseconds interval, std::stop_token stop) {
                                             time->pause(interval, std::move(stop));
                                         },
                                         [] {
                                             return query().isLocked();
                                         }});
            QVERIFY(monitor.start());
            QTRY_VERIFY_WITH_TIMEOUT(time->finished(), 60000);
            QCoreApplication::sendPostedEvents();
        } // stops the monitor in its final pause

        QStringList emitted;
        for (const QList<QVariant>& arguments : locks)
            emitted.append(arguments.at(0).toString());
        QCOMPARE(emitted, reasons);
        const QList<std::chrono::milliseconds> pauses = time->pauses();
        QCOMPARE(pauses.size(), script.size() + 1);
        QVERIFY(std::all_of(pauses.begin(), pauses.end(), [](std::chrono::milliseconds pause) { return pause == 2s; }));
    }

    // HostEvents itself emits on the main thread, so even a direct receiver runs there.
    void deliversOnTheMainThread()
    {
        m_screenSaver->set(Answer::Locked);
        HostEvents events;
        std::atomic<QThread*> receivedOn = nullptr;
        connect(&events, &HostEvents::lock, [&receivedOn] { receivedOn = QThread::currentThread(); });
        // The real clock and pause: the first cycle ends after 2 seconds, and destruction cuts the next pause.
        LockMonitor monitor(events, {{}, {}, [] {
                                         return query().isLocked();
                                     }});
        QVERIFY(monitor.start());
        QTRY_VERIFY_WITH_TIMEOUT(receivedOn.load() != nullptr, 20000);
        QCOMPARE(receivedOn.load(), QThread::currentThread());
    }
};

QTEST_GUILESS_MAIN(TestLockMonitor)
#include "TestLockMonitor.moc"
