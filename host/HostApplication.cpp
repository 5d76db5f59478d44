#include "host/HostApplication.h"

#include "host/AppConfig.h"
#include "host/BrandMark.h"
#include "host/GlobalShortcut.h"
#include "host/HelloCommands.h"
#include "host/LockMonitor.h"
#include "host/MainWindow.h"
#include "host/PortalGlobalShortcut.h"
#include "host/SelfUpdate.h"
#include "host/TrayMenu.h"

#include <QApplication>
#include <QWidget>

namespace tamrel::host {

HostApplication::HostApplication(QString instanceName, QObject* parent, ServerTrust serverTrust)
    : QObject(parent), m_http(AppConfig::serverOrigin(), std::move(serverTrust.caPem), nullptr, serverTrust.trust),
      m_instance(std::move(instanceName))
{}

HostApplication::~HostApplication()
{
    // The monitor's thread first, so no lock finding arrives while the rest goes.
    m_lockMonitor.reset();
    delete m_window.data();
}

HostApplication::Start HostApplication::start(const PageFactory& page)
{
    const QString failure = QStringLiteral("error while running Tamrel");
    if (m_window)
        return Start::Running;

    // A second launch only brings the running window forward; its arguments are ignored.
    switch (m_instance.claim()) {
    case SingleInstance::Claim::HandedOver:
        return Start::HandedOver;
    case SingleInstance::Claim::Failed:
        throw StartupError(failure.toStdString());
    case SingleInstance::Claim::Running:
        break;
    }
    connect(&m_instance, &SingleInstance::activated, this, &HostApplication::showMainWindow, Qt::UniqueConnection);

    // The allow-list holds the configured origin only; an http or malformed one would open it to anything
    // between the user and the server.
    if (!AppConfig::isHttpsOrigin(m_http.origin()))
        throw StartupError(failure.toStdString());

    m_store.registerCommands(m_commands);
    m_cache.registerCommands(m_commands);
    m_clipboard.registerCommands(m_commands);
    HelloCommands::registerCommands(m_commands);
    m_updates = registerSelfUpdate(m_events, m_commands);

    // The default window icon is also the tray's.
    QApplication::setWindowIcon(BrandMark::icon());
    // Closing the window hides or minimises it (MainWindow), so the last hidden window must not end the process.
    QApplication::setQuitOnLastWindowClosed(false);
    m_window = new MainWindow;
    connect(m_window.data(), &MainWindow::quitRequested, this, &HostApplication::quit);
    if (page)
        m_window->setCentralWidget(page(*this));
    // Visible from the start, before the tray, shortcut and lock monitor are set up.
    m_window->show();

    // The tray's quit item sends the lock event itself before asking to exit.
    m_tray = std::make_unique<TrayMenu>(
        m_events, [this] { showMainWindow(); }, [] { QCoreApplication::exit(0); });
    m_tray->registerCommands(m_commands);
    // X11 grabs keys itself; Wayland leaves global keys to the compositor, reached through the portal.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        m_portalShortcut = std::make_unique<PortalGlobalShortcut>(m_events, [this] { showMainWindow(); });
    else
        m_shortcut = std::make_unique<GlobalShortcut>(m_events, [this] { showMainWindow(); });
    m_lockMonitor = std::make_unique<LockMonitor>(m_events);
    if (!m_lockMonitor->start())
        throw StartupError("failed to spawn thread");
    return Start::Running;
}

void HostApplication::showMainWindow()
{
    if (m_window)
        m_window->showMainWindow();
}

void HostApplication::emitLock(const QString& reason)
{
    m_events.emitLock(reason);
}

void HostApplication::quit()
{
    // The page locks on this event before anything is torn down.
    emitLock(QStringLiteral("quit"));
    QCoreApplication::exit(0);
}

} // namespace tamrel::host

#include "moc_HostApplication.cpp"
