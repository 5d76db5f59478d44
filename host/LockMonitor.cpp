#include "host/LockMonitor.h"

#include "host/HostEvents.h"
#include "host/ScreenLockQuery.h"

#include <QThread>

#include <condition_variable>
#include <mutex>

namespace tamrel::host {
namespace {

void pauseUntilStopped(std::chrono::milliseconds interval, std::stop_token stop)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, interval, [] { return false; });
}

} // namespace

LockMonitor::LockMonitor(HostEvents& events, Hooks hooks, QObject* parent) : QObject(parent), m_hooks(std::move(hooks))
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
    // QThread::start reports a failed thread creation only as a warning and a thread that is not running.
    return m_thread->isRunning();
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
