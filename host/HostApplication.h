#pragma once

#include "host/AppConfig.h"
#include "host/CacheFile.h"
#include "host/ClipboardService.h"
#include "host/HostCommands.h"
#include "host/HostEvents.h"
#include "host/HttpBridge.h"
#include "host/MainWindow.h"
#include "host/SecureStoreCommands.h"
#include "host/SingleInstance.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class QWidget;

namespace tamrel::host {

class GlobalShortcut;
class PortalGlobalShortcut;
class LockMonitor;
class TrayMenu;

// Why the host could not start; what() is the text the process stops with ("error while running Tamrel",
// "failed to spawn thread").
class StartupError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Whom the HTTP bridge trusts for the server: by default the built-in authority beside the system roots.
struct ServerTrust
{
    QByteArray caPem = AppConfig::serverCaPem();
    HttpBridge::Trust trust = HttpBridge::Trust::SystemAndGiven;
};

// The desktop host: single-instance start, the commands and events between page and host, the HTTP bridge,
// the updater, the main window, the tray menu, the global shortcut, the lock monitor and how the process
// ends. Construct after the QApplication, on the main thread; every function is main-thread only.
class HostApplication : public QObject
{
    Q_OBJECT

public:
    enum class Start { Running, HandedOver };
    // Makes the page once the host's commands and events exist; the window takes ownership of it.
    using PageFactory = std::function<QWidget*(HostApplication& host)>;

    // `instanceName`: the single-instance socket; tests pass their own.
    explicit HostApplication(QString instanceName = SingleInstance::serverName(), QObject* parent = nullptr,
                             ServerTrust serverTrust = ServerTrust());
    ~HostApplication() override;

    // Start-up: claims the single instance (when another instance runs, hands over to it and answers
    // HandedOver; nothing else happens), checks the configured origin, registers the commands, shows the
    // main window with the page, then sets up the tray menu, the global shortcut (silently absent when it
    // cannot be had) and the lock monitor's thread. Throws StartupError.
    Start start(const PageFactory& page);

    HostCommands& commands() { return m_commands; }
    HostEvents& events() { return m_events; }
    HttpBridge& http() { return m_http; }
    // Null before start().
    MainWindow* window() const { return m_window.data(); }

    // Shows, restores, raises and focuses the main window; nothing when there is none.
    void showMainWindow();
    // Broadcasts "tamrel://lock" with `reason`; never fails.
    void emitLock(const QString& reason);
    // Ends the process with code 0 once the event loop regains control, after the lock event "quit".
    void quit();

private:
    HostCommands m_commands;
    HostEvents m_events;
    HttpBridge m_http;
    SecureStoreCommands m_store;
    CacheFile m_cache;
    ClipboardService m_clipboard;
    SingleInstance m_instance;
    std::unique_ptr<QObject> m_updates; // null when the package manager updates this build
    QPointer<MainWindow> m_window;
    std::unique_ptr<TrayMenu> m_tray;
    std::unique_ptr<GlobalShortcut> m_shortcut;
    std::unique_ptr<PortalGlobalShortcut> m_portalShortcut;
    std::unique_ptr<LockMonitor> m_lockMonitor;
};

} // namespace tamrel::host
