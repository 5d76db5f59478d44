#include "host/LockMonitor.h"

#include "host/HostEvents.h"
#include "host/ScreenLockQuery.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace tamrel::host {
namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");

void pauseUntilStopped(std::chrono::milliseconds interval, std::stop_token stop)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, interval, [] { return false; });
}

} // namespace

LockMonitor::LockMonitor(HostEvents& events, Hooks hooks, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_loginBus(m_hooks.loginBus.value_or(QDBusConnection::systemBus()))
{
    if (!m_hooks.clock)
        m_hooks.clock = [] {
            return std::chrono::system_clock::now();
        };
    if (!m_hooks.pause)
        m_hooks.pause = pauseUntilStopped;
    if (!m_hooks.screenLocked)
        m_hooks.screenLocked = [query = std::make_shared<const ScreenLockQuery>()] {
            return query->isLocked();
        };
    // Queued even though emitLock accepts any thread: nothing of the main thread runs on the monitor's.
    connect(this, &LockMonitor::lockDetected, &events, &HostEvents::emitLock, Qt::QueuedConnection);
}

LockMonitor::~LockMonitor()
{
    m_stop.request_stop();
    if (m_thread)
        m_thread->wait();
}

bool LockMonitor::start()
{
    if (m_thread)
        return m_thread->isRunning();
    m_thread.reset(QThread::create([this, stop = m_stop.get_token()] { run(stop); }));
    m_thread->setObjectName(QStringLiteral("tamrel-lock-monitor"));
    m_thread->start();
    subscribeToSleep();
    // QThread::start reports a failed thread creation only as a warning and a thread that is not running.
    return m_thread->isRunning();
}

void LockMonitor::subscribeToSleep()
{
    if (!m_loginBus.isConnected())
        return;
    // Naming the service makes the bus library accept the signal only from the name's owner.
    m_loginBus.connect(kLogin, kLoginPath, kLoginManager, QStringLiteral("PrepareForSleep"), this,
                       SLOT(prepareForSleep(bool)));
    takeSleepDelay();
}

void LockMonitor::takeSleepDelay()
{
    QDBusMessage inhibit = QDBusMessage::createMethodCall(kLogin, kLoginPath, kLoginManager, QStringLiteral("Inhibit"));
    inhibit.setArguments({QStringLiteral("sleep"), QStringLiteral("Tamrel"),
                          QStringLiteral("Lock the vault before the computer sleeps"), QStringLiteral("delay")});
    // Short: without logind the answer is an error at once, and a silent service must not hold anything up.
    auto* watcher = new QDBusPendingCallWatcher(m_loginBus.asyncCall(inhibit, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
        if (reply.isValid() && reply.value().isValid())
            m_sleepDelay = reply.value();
    });
}

void LockMonitor::prepareForSleep(bool starting)
{
    if (!starting) {
        takeSleepDelay();
        return;
    }
    Q_EMIT lockDetected(QStringLiteral("sleep"));
    // Queued behind the lock's own delivery to HostEvents, so the suspend waits until the lock is out.
    QMetaObject::invokeMethod(
        this, [this] { m_sleepDelay = QDBusUnixFileDescriptor(); }, Qt::QueuedConnection);
}

void LockMonitor::run(std::stop_token stop)
{
    std::chrono::system_clock::time_point last = m_hooks.clock();
    bool wasLocked = false;
    for (;;) {
        m_hooks.pause(pollInterval, stop);
        if (stop.stop_requested())
            return;
        const std::chrono::system_clock::time_point now = m_hooks.clock();
        // A clock set back is no evidence of anything.
        if (now >= last && now - last > sleepThreshold)
            Q_EMIT lockDetected(QStringLiteral("sleep"));
        const bool locked = m_hooks.screenLocked();
        if (locked && !wasLocked)
            Q_EMIT lockDetected(QStringLiteral("os-lock"));
        wasLocked = locked;
        last = now;
    }
}

} // namespace tamrel::host

#include "moc_LockMonitor.cpp"
