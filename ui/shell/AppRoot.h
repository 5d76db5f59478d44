#pragma once

#include "ui/i18n/DictionaryFiles.h"
#include "ui/shell/ScreenChoice.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace tamrel::host {
class HostCommands;
class HostEvents;
class HttpBridge;
} // namespace tamrel::host

namespace tamrel::engine {
class VaultEngine;
}

namespace tamrel::bridge {
class HostBridge;
}

namespace tamrel::browserlink {
class PairingStore;
}

namespace tamrel::ui {

class ActivityFilter;
class BrowserLinkHost;
class RootContext;
class ScreenContext;
class VaultShell;

// What a root is built with; tests point it at their own server.
struct AppRootSetup
{
    QString origin; // the server origin; empty for the configured one
    DictionaryFiles dictionaries = DictionaryFiles::embedded();
    // Serve the browser extension's calls on the user's runtime folder (the application does; most tests
    // build roots that must not).
    bool browserLink = false;
};

// The page's root: builds the one vault engine over the host's services, shows the splash until it is
// ready, then the screen that matches the engine's state (chosen again on every status change, rebuilt only
// when the choice changes). While the engine exists it counts activity for the idle lock, locks on the host's
// lock event and keeps the tray's labels in the interface's language. Main thread only; the host objects
// outlive it.
class AppRoot : public QWidget
{
    Q_OBJECT

public:
    using Setup = AppRootSetup;

    AppRoot(host::HostCommands& commands, host::HostEvents& events, host::HttpBridge& http, Setup setup = {},
            QWidget* parent = nullptr);
    ~AppRoot() override;

    ScreenContext& context();
    RootContext& root() { return *m_context; }
    bridge::HostBridge& bridge() { return *m_bridge; }

    Screen screen() const { return m_screen; }
    // The widget of the current screen (the sign-in layout, the vault frame, …).
    QWidget* screenWidget() const { return m_screenWidget; }
    // The vault frame while it is shown, else null.
    VaultShell* vaultShell() const;
    // The browser link once the engine is ready, when the setup asked for it; else null.
    BrowserLinkHost* browserLink() const { return m_browserLink.get(); }

Q_SIGNALS:
    // The engine is ready and its first status shown.
    void started();
    void screenChanged(tamrel::ui::Screen screen);

private:
    QCoro::Task<> start(QString origin);
    void chooseScreen();
    QWidget* makeScreen(Screen screen);
    void sendTrayLabels();
    void onEngineLock();
    void finishOnboarding();

    std::unique_ptr<bridge::HostBridge> m_bridge;
    std::unique_ptr<browserlink::PairingStore> m_pairings;
    bool m_serveBrowsers = false;
    std::unique_ptr<RootContext> m_context;
    // The engine until its `ready` completes; then the context holds it.
    std::unique_ptr<engine::VaultEngine> m_startingEngine;
    QVBoxLayout* m_layout = nullptr;
    Screen m_screen = Screen::Splash;
    QPointer<QWidget> m_screenWidget;
    std::unique_ptr<ActivityFilter> m_activity;
    std::unique_ptr<BrowserLinkHost> m_browserLink;
    std::function<void()> m_unsubscribeLock;
    // "tamrel.onboarded" as read at start, then set when the onboarding ends, whether or not the store kept it.
    bool m_onboarded = false;
};

} // namespace tamrel::ui
