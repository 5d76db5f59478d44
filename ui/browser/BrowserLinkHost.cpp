/*
 * Builds and owns the chain that answers browser requests, from the engine port and the window
 * link through the calls to the server that listens for them.
 */
#include "ui/browser/BrowserLinkHost.h"

#include "browserlink/BrowserCalls.h"
#include "browserlink/BrowserLinkServer.h"
#include "browserlink/EnginePort.h"
#include "browserlink/PairingStore.h"
#include "ui/browser/WindowBrowserLink.h"

#include <unistd.h>

namespace tamrel::ui {

// Each part takes references to earlier ones, and members are built in the order the header
// declares them, so that order must stay: engine port, window, calls, server.
BrowserLinkHost::BrowserLinkHost(AppRoot& root, engine::VaultEngine& engine, browserlink::PairingStore& pairings,
                                 QObject* parent)
    : QObject(parent), m_engine(std::make_unique<browserlink::EnginePort>(engine)),
      m_window(std::make_unique<WindowBrowserLink>(root)),
      m_calls(std::make_unique<browserlink::BrowserCalls>(*m_engine, pairings, *m_window)),
      m_server(std::make_unique<browserlink::BrowserLinkServer>(*m_calls, *m_engine, ::geteuid()))
{}

BrowserLinkHost::~BrowserLinkHost()
{
    // The connections go first: their calls refer to everything else here.
    m_server.reset();
}

std::optional<QString> BrowserLinkHost::start(const QString& runtimeDir)
{
    return m_server->start(runtimeDir);
}

} // namespace tamrel::ui

#include "moc_BrowserLinkHost.cpp"
