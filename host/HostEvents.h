#pragma once

#include <QObject>
#include <QString>

namespace tamrel::host {

// The host's two events: "tamrel://lock" with its reason ("sleep", "os-lock", "tray", "quit", "update") and
// "tamrel://shortcut". Emitting never waits for a subscriber. Emit from any thread; subscribers get the
// signal on their own thread (queued across threads).
class HostEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void emitLock(const QString& reason) { Q_EMIT lock(reason); }
    void emitShortcut() { Q_EMIT shortcut(); }

Q_SIGNALS:
    void lock(const QString& reason);
    void shortcut();
};

} // namespace tamrel::host
