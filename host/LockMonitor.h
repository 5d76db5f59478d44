#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

class QThread;

namespace tamrel::host {

class HostEvents;

// Locks the vault when the computer sleeps or the screen is locked, without subscribing to any system
// notification: its own thread wakes every 2 seconds, takes a wall-clock jump of more than 20 seconds for a
// sleep ("tamrel://lock" with "sleep") and reports the screen turning locked ("os-lock"). Findings reach
// the main thread only through a queued signal. Construct and destroy on the main thread.
class LockMonitor : public QObject
{
    Q_OBJECT

public:
    // The wall clock (real time, not a monotonic clock).
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // Waits one poll interval; must return early once `stop` is requested.
    using Pause = std::function<void(std::chrono::milliseconds interval, std::stop_token stop)>;
    // Whether the login session's screen is locked now; called on the monitor thread.
    using ScreenLocked = std::function<bool()>;
    // Empty members stand for the real ones: the system clock, a plain wait and ScreenLockQuery.
    struct Hooks
    {
        Clock clock;
        Pause pause;
        ScreenLocked screenLocked;
    };

    static constexpr std::chrono::milliseconds pollInterval{2000};
    // A pause must span strictly more than this to count as a sleep.
    static constexpr std::chrono::seconds sleepThreshold{20};

    // `events` must outlive this object.
    explicit LockMonitor(HostEvents& events, Hooks hooks = {}, QObject* parent = nullptr);
    // Stops the thread and waits for it (at most one screen-lock query).
    ~LockMonitor() override;

    // Starts the thread once; it runs until this object is destroyed. False when the thread could not be
    // created, in which case the process is meant to stop with "failed to spawn thread".
    bool start();

Q_SIGNALS:
    // Emitted on the monitor thread; delivered to HostEvents::emitLock on the main thread.
    void lockDetected(const QString& reason);

private:
    void run(std::stop_token stop);

    Hooks m_hooks;
    std::stop_source m_stop;
    std::unique_ptr<QThread> m_thread;
};

} // namespace tamrel::host
