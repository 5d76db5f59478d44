/*
 * Answers requests from another program through the application's window: whether a browser may
 * pair, bringing the window forward, and opening an item. The pairing question is a coroutine that
 * shows a dialog and suspends until the dialog is answered, times out or is destroyed. Opening an
 * item first shows the window and then switches tab and pane, provided there is a vault shell.
 */
#include "ui/browser/WindowBrowserLink.h"

#include "engine/ReplyAwaiter.h"
#include "ui/browser/PairingDialog.h"
#include "ui/context/Pane.h"
#include "ui/context/RootContext.h"
#include "ui/shell/AppRoot.h"
#include "ui/shell/VaultShell.h"

#include <QTimer>

namespace tamrel::ui {

WindowBrowserLink::WindowBrowserLink(AppRoot& root, QObject* parent) : QObject(parent), m_root(root) {}

QCoro::Task<bool> WindowBrowserLink::confirmPairing(QString browser, QString code)
{
    // A window of its own, over whatever the user is doing: the request comes from another program.
    auto* dialog = new PairingDialog(m_root.root().dictionary(), browser, code, m_root.window());
    dialog->setWindowFlag(Qt::Window);
    dialog->setModal(false);
    m_dialog = dialog;
    // The dialog is the timer's context, so the timeout lapses with a dialog that was answered and
    // deleted earlier.
    QTimer::singleShot(kPairingTimeoutMs, dialog, &QDialog::reject);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    Q_EMIT pairingShown(dialog);
    const QPointer<WindowBrowserLink> alive(this);
    engine::ReplyAwaiter<int> answered([dialog](engine::ReplyAwaiter<int>::Deliver deliver) {
        // An answered dialog calls `deliver` twice: first with its result, then with Rejected once
        // it deletes itself.
        QObject::connect(dialog, &QDialog::finished, dialog, deliver);
        // Gone without an answer (the application quits): refused.
        QObject::connect(dialog, &QObject::destroyed, [deliver] { deliver(QDialog::Rejected); });
    });
    const int result = co_await answered;
    // If the link was destroyed during the wait, even an accepted answer counts as refused; no
    // member is read after the await.
    co_return alive&& result == QDialog::Accepted;
}

void WindowBrowserLink::showWindow()
{
    QWidget* window = m_root.window();
    window->show();
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->raise();
    window->activateWindow();
}

void WindowBrowserLink::openItem(QString id)
{
    showWindow();
    if (VaultShell* shell = m_root.vaultShell()) {
        shell->setTab(QStringLiteral("vault"));
        Pane pane;
        pane.kind = Pane::Kind::View;
        pane.id = id;
        shell->openPane(pane);
    }
}

} // namespace tamrel::ui

#include "moc_WindowBrowserLink.cpp"
