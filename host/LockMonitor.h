#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QThread;

namespace tamrel::host {

class HostEvents;

// Locks the vault when the computer sleeps or the screen is locked. Its own thread wakes every 2 seconds,
// takes a wall-clock jump of more than 20 seconds for a sleep ("tamrel://lock" with "sleep") and reports the
// screen turning locked ("os-lock"). Besides, logind's PrepareForSleep(true) on the system bus locks with
// "sleep" before the computer suspends: a delay inhibitor holds the suspend back until the lock has been
// delivered, and is taken again on resume. Without a system bus or logind only the polling rule works, and
// nothing is said about it. Findings reach the main thread only through queued calls. Construct and
// destroy on the main thread.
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
    // Empty members stand for the real ones: the system clock, a plain wait, ScreenLockQuery and the
    // system bus (where logind lives).
    struct Hooks
    {
        Clock clock;
        Pause pause;
        ScreenLocked screenLocked;
        std::optional<QDBusConnection> loginBus;
    };

    static constexpr std::chrono::milliseconds pollInterval{2000};
    // A pause must span strictly more than this to count as a sleep.
    static constexpr std::chrono::seconds sleepThreshold{20};

    // `events` must outlive this object.
    explicit LockMonitor(HostEvents& events, Hooks hooks = {}, QObject* parent = nullptr);
    // Stops the thread and waits for it (at most one screen-lock query).
    ~LockMonitor() override;

    // Starts the thread and the sleep subscription once; both run until this object is destroyed. False when
    // the thread could not be created, in which case the process is meant to stop with "failed to spawn
    // thread".
    bool start();

Q_SIGNALS:
    // Emitted on the monitor thread (or the main thread for logind's notice); delivered to
    // HostEvents::emitLock on the main thread.
    void lockDetected(const QString& reason);

private Q_SLOTS:
    // logind's Manager.PrepareForSleep: true just before a suspend, false after the resume.
    void prepareForSleep(bool starting);

private:
    void run(std::stop_token stop);
    void subscribeToSleep();
    // Asks logind for a delay inhibitor of sleep; the answer arrives later, or never.
    void takeSleepDelay();

    Hooks m_hooks;
    QDBusConnection m_loginBus;
    // logind waits (up to its InhibitDelayMaxSec) for this descriptor to close before suspending.
    QDBusUnixFileDescriptor m_sleepDelay;
    std::stop_source m_stop;
    std::unique_ptr<QThread> m_thread;
};

} // namespace tamrel::host
