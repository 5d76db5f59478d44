#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tamrel::engine {
class VaultEngine;
}

namespace tamrel::browserlink {
class BrowserCalls;
class BrowserLinkServer;
class EnginePort;
class PairingStore;
} // namespace tamrel::browserlink

namespace tamrel::ui {

class AppRoot;
class WindowBrowserLink;

// The application's side of browser filling put together: the calls over the engine, answered by the window
// where they need the user, on the socket the native-messaging host reaches. Main thread only; `root`,
// `engine` and `pairings` outlive it.
class BrowserLinkHost : public QObject
{
    Q_OBJECT

public:
    BrowserLinkHost(AppRoot& root, engine::VaultEngine& engine, browserlink::PairingStore& pairings,
                    QObject* parent = nullptr);
    ~BrowserLinkHost() override;

    // Listens under `runtimeDir`; an error text when it cannot.
    std::optional<QString> start(const QString& runtimeDir);

    WindowBrowserLink& window() { return *m_window; }
    browserlink::BrowserLinkServer& server() { return *m_server; }

private:
    std::unique_ptr<browserlink::EnginePort> m_engine;
    std::unique_ptr<WindowBrowserLink> m_window;
    std::unique_ptr<browserlink::BrowserCalls> m_calls;
    std::unique_ptr<browserlink::BrowserLinkServer> m_server;
};

} // namespace tamrel::ui
