#include "host/HostEvents.h"
#include "host/LockMonitor.h"
#include "host/ScreenLockQuery.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <stop_token>
#include <unistd.h>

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

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");

// A stand-in for logind's manager on a private system bus: it hands out sleep delay inhibitors (the write
// end of a pipe, whose read end shows when every copy has been closed) and announces suspends.
class FakeLogind : public QDBusVirtualObject
{
public:
    explicit FakeLogind(QDBusConnection bus) : m_bus(std::move(bus))
    {
        m_bus.registerVirtualObject(kLoginPath, this, QDBusConnection::SingleNode);
        m_bus.registerService(kLogin);
    }
    ~FakeLogind() override
    {
        m_bus.unregisterService(kLogin);
        m_bus.unregisterObject(kLoginPath);
        for (int fd : std::as_const(m_delays))
            ::close(fd);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QVariantList expected{QStringLiteral("sleep"), QStringLiteral("Tamrel"),
                                    QStringLiteral("Lock the vault before the computer sleeps"),
                                    QStringLiteral("delay")};
        if (message.interface() != kLoginManager || message.member() != QStringLiteral("Inhibit") ||
            message.arguments() != expected) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("unexpected call")));
            return true;
        }
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("no pipe")));
            return true;
        }
        m_delays.append(ends[0]);
        connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
        ::close(ends[1]); // the reply carries its own copy
        return true;
    }

    void announce(bool starting) const
    {
        QDBusMessage signal = QDBusMessage::createSignal(kLoginPath, kLoginManager, QStringLiteral("PrepareForSleep"));
        signal << starting;
        m_bus.send(signal);
    }

    qsizetype delaysGiven() const { return m_delays.size(); }
    // Whether the client still holds the delay inhibitor handed out `index`-th.
    bool delayHeld(qsizetype index) const
    {
        pollfd end = {m_delays.at(index), POLLIN, 0};
        return ::poll(&end, 1, 0) == 0;
    }

private:
    QDBusConnection m_bus;
    QList<int> m_delays;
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
    // A private bus standing for the system bus, with logind on it.
    QProcess m_systemBus;
    QString m_systemBusAddress;
    std::unique_ptr<FakeLogind> m_logind;

    static ScreenLockQuery query() { return {QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), 300}; }

    // A monitor whose polling never finds anything: only logind's notices can lock.
    static LockMonitor::Hooks idleHooks()
    {
        return {[] { return std::chrono::system_clock::time_point(); },
                [](std::chrono::milliseconds, std::stop_token stop) {
                    std::mutex mutex;
                    std::condition_variable_any wake;
                    std::unique_lock lock(mutex);
                    wake.wait(lock, stop, [] { return false; });
                },
                [] { return false; },
                {}};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Before anything touches D-Bus: libdbus reads the default buses' addresses once, at first use.
        m_systemBus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                          QStringLiteral("--print-address=1")});
        QVERIFY(m_systemBus.waitForStarted());
        QTRY_VERIFY(m_systemBus.canReadLine());
        m_systemBusAddress = QString::fromUtf8(m_systemBus.readLine()).trimmed();
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_systemBusAddress.toUtf8());
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a private D-Bus session (tests/support/test-session.sh)");
        const QDBusConnection logind = QDBusConnection::connectToBus(m_systemBusAddress, QStringLiteral("logind"));
        QVERIFY(logind.isConnected());
        m_logind = std::make_unique<FakeLogind>(logind);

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
        m_logind.reset();
        m_systemBus.kill();
        m_systemBus.waitForFinished();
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
                                         [] { return query().isLocked(); },
                                         {}});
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

    // logind's notice locks before the suspend, and the delay inhibitor is let go only after the lock went
    // out; on resume a new one is taken. The monitor finds the system bus itself.
    void sleepNoticeLocksBeforeTheSuspend()
    {
        HostEvents events;
        const qsizetype before = m_logind->delaysGiven();
        QStringList reasons;
        bool heldAtLock = false;
        connect(&events, &HostEvents::lock, this, [&](const QString& reason) {
            reasons.append(reason);
            heldAtLock = m_logind->delayHeld(before);
        });
        LockMonitor monitor(events, idleHooks());
        QVERIFY(monitor.start());
        QTRY_COMPARE(m_logind->delaysGiven(), before + 1);
        QVERIFY(m_logind->delayHeld(before));

        m_logind->announce(true);
        QTRY_COMPARE(reasons, QStringList{QStringLiteral("sleep")});
        QVERIFY(heldAtLock);
        QTRY_VERIFY(!m_logind->delayHeld(before));

        m_logind->announce(false);
        QTRY_COMPARE(m_logind->delaysGiven(), before + 2);
        QVERIFY(m_logind->delayHeld(before + 1));
        QCOMPARE(reasons, QStringList{QStringLiteral("sleep")});
    }

    // Only the owner of logind's name is heard: another client of the bus cannot lock (or keep) the vault.
    void sleepNoticeFromAnotherClientIsIgnored()
    {
        HostEvents events;
        QSignalSpy locks(&events, &HostEvents::lock);
        const qsizetype before = m_logind->delaysGiven();
        LockMonitor monitor(events, idleHooks());
        QVERIFY(monitor.start());
        QTRY_COMPARE(m_logind->delaysGiven(), before + 1);

        QDBusConnection impostor = QDBusConnection::connectToBus(m_systemBusAddress, QStringLiteral("impostor"));
        QDBusMessage signal = QDBusMessage::createSignal(kLoginPath, kLoginManager, QStringLiteral("PrepareForSleep"));
        signal << true;
        QVERIFY(impostor.send(signal));
        // A call on the same connection returns after the bus has passed the signal on.
        QVERIFY(impostor.interface()->isServiceRegistered(kLogin).value());
        // logind's resume notice, after it: once its new inhibitor is asked for, the impostor's was seen.
        m_logind->announce(false);
        QTRY_COMPARE(m_logind->delaysGiven(), before + 2);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(locks.size(), 0);
        QVERIFY(m_logind->delayHeld(before + 1));
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    }

    // Without a system bus, or without logind on it, the polling rule works alone and nothing is logged.
    void withoutLogindPollingWorksSilently_data()
    {
        QTest::addColumn<bool>("busConnected");
        QTest::newRow("no system bus") << false;
        QTest::newRow("no logind on the bus") << true;
    }

    void withoutLogindPollingWorksSilently()
    {
        QFETCH(bool, busConnected);
        m_login->set(Answer::Absent); // nobody owns logind's name on the session bus
        const QDBusConnection bus =
            busConnected
                ? QDBusConnection::sessionBus()
                : QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no bus"));
        QCOMPARE(bus.isConnected(), busConnected);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));

        HostEvents events;
        QSignalSpy locks(&events, &HostEvents::lock);
        auto time = std::make_shared<ScriptedCycles>(cycles(1, false, 30s), *m_screenSaver);
        {
            LockMonitor monitor(events, {[time] { return time->now(); },
                                         [time](std::chrono::milliseconds interval, std::stop_token stop) {
                                             time->pause(interval, std::move(stop));
                                         },
                                         [] { return false; }, bus});
            QVERIFY(monitor.start());
            QTRY_VERIFY(time->finished());
            QCoreApplication::sendPostedEvents();
            // The inhibitor request fails without a word.
            QTest::qWait(100);
        }
        QCOMPARE(locks.size(), 1);
        QCOMPARE(locks.at(0).at(0).toString(), QStringLiteral("sleep"));
    }

    // HostEvents itself emits on the main thread, so even a direct receiver runs there.
    void deliversOnTheMainThread()
    {
        m_screenSaver->set(Answer::Locked);
        HostEvents events;
        std::atomic<QThread*> receivedOn = nullptr;
        connect(&events, &HostEvents::lock, [&receivedOn] { receivedOn = QThread::currentThread(); });
        // The real clock and pause: the first cycle ends after 2 seconds, and destruction cuts the next pause.
        LockMonitor monitor(events, {{}, {}, [] { return query().isLocked(); }, {}});
        QVERIFY(monitor.start());
        QTRY_VERIFY_WITH_TIMEOUT(receivedOn.load() != nullptr, 20000);
        QCOMPARE(receivedOn.load(), QThread::currentThread());
    }
};

QTEST_GUILESS_MAIN(TestLockMonitor)
#include "TestLockMonitor.moc"
