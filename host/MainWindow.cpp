#include "host/MainWindow.h"

#include "host/AppConfig.h"
#include "host/BrandMark.h"
#include "host/CloseBehaviour.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>

namespace tamrel::host {

MainWindow::MainWindow(QWidget* parent, std::function<bool()> trayAvailable)
    : QMainWindow(parent), m_trayAvailable(trayAvailable ? std::move(trayAvailable) : systemTrayAvailable)
{
    setObjectName(AppConfig::windowLabel());
    setWindowTitle(AppConfig::windowTitle());
    setWindowIcon(BrandMark::icon());
    resize(AppConfig::windowSize());
    setMinimumSize(AppConfig::windowMinimumSize());

    // No menu bar: the page's own navigation is the window's only menu. The quit shortcut stays as a
    // window action.
    auto* quit = new QAction(this);
    quit->setShortcut(QKeySequence::Quit);
    quit->setShortcutContext(Qt::ApplicationShortcut);
    quit->setMenuRole(QAction::QuitRole);
    addAction(quit);
    connect(quit, &QAction::triggered, this, &MainWindow::quitRequested);
}

void MainWindow::showMainWindow()
{
    show();
    // Clears just the minimised bit, so a maximised window comes back maximised.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing never ends the page: an unlocked vault stays as it is until a lock or the idle timer.
    event->ignore();
    if (closeBehaviour(m_trayAvailable()) == CloseBehaviour::Hide)
        hide();
    else
        showMinimized();
}

} // namespace tamrel::host

#include "moc_MainWindow.cpp"
