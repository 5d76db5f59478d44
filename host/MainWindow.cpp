#include "host/MainWindow.h"

#include "host/AppConfig.h"
#include "host/BrandMark.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace tamrel::host {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(AppConfig::windowLabel());
    setWindowTitle(AppConfig::windowTitle());
    setWindowIcon(BrandMark::icon());
    resize(AppConfig::windowSize());
    setMinimumSize(AppConfig::windowMinimumSize());

    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* quit = file->addAction(tr("&Quit"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setShortcutContext(Qt::ApplicationShortcut);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, &MainWindow::quitRequested);
}

void MainWindow::showMainWindow()
{
    show();
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing only hides: the page and an unlocked vault stay as they are until a lock or the idle timer.
    event->ignore();
    hide();
}

} // namespace tamrel::host
