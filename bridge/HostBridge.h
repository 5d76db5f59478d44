#pragma once

#include "engine/Fetch.h"
#include "host/CommandResult.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tamrel::host {
class HostCommands;
class HostEvents;
class HttpBridge;
} // namespace tamrel::host

namespace tamrel::bridge {

// The client's side of the host boundary: commands invoked by name with a record of arguments, the lock
// event, and the host's HTTP bridge as the engine's fetch function. The page and the engine's ports reach
// the host only through this object. Main thread only; the host objects must outlive it.
class HostBridge : public QObject
{
    Q_OBJECT

public:
    struct Update
    {
        QString version;
        std::optional<QString> notes;
    };

    HostBridge(host::HostCommands& commands, host::HostEvents& events, host::HttpBridge& http,
               QObject* parent = nullptr);

    // Invokes the command `name` and gives its answer or error text; never throws.
    QCoro::Task<host::CommandResult> call(QString name, QJsonObject arguments = {});
    // As call(), but a failure throws HostCommandError.
    QCoro::Task<QJsonValue> request(QString name, QJsonObject arguments = {});
    // The byte form of the command `name`: `payload` in, the answer's `bytes` out, neither converted.
    // Never throws.
    QCoro::Task<host::CommandResult> callBytes(QString name, QByteArray payload = {});

    // "clipboard_copy"; throws HostCommandError on failure.
    QCoro::Task<> copyText(QString text);
    // Calls `handler` on every "tamrel://lock", whatever the reason; the answer unsubscribes.
    std::function<void()> onLock(std::function<void()> handler);
    // "tray_labels"; every failure is swallowed.
    QCoro::Task<> setTrayLabels(QString open, QString lock, QString quit);
    // "update_check": nothing when there is no newer release. Throws HostCommandError on failure or an
    // answer that is not an update record.
    QCoro::Task<std::optional<Update>> checkUpdate();
    // "update_install"; throws HostCommandError on failure. On success the application restarts.
    QCoro::Task<> installUpdate();
    // The HTTP bridge as the engine's fetch function: refused URLs and connection failures come back as
    // transport failures. Valid while the bridge exists; afterwards every request fails.
    engine::FetchFunction hostFetch() const;

private:
    host::HostCommands& m_commands;
    host::HostEvents& m_events;
    QPointer<host::HttpBridge> m_http;
};

} // namespace tamrel::bridge
