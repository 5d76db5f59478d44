#pragma once

#include "browserlink/BrowserLinkUi.h"

#include <QObject>
#include <QPointer>

namespace tamrel::ui {

class AppRoot;
class PairingDialog;

// The browser link's questions and requests, answered by the application's window: the pairing dialog,
// bringing the window forward, opening an item in the vault. Main thread only; `root` outlives it.
class WindowBrowserLink : public QObject, public browserlink::BrowserLinkUi
{
    Q_OBJECT

public:
    // How long a pairing question waits for the user before it counts as refused.
    static constexpr int kPairingTimeoutMs = 120000;

    explicit WindowBrowserLink(AppRoot& root, QObject* parent = nullptr);

    QCoro::Task<bool> confirmPairing(QString browser, QString code) override;
    void showWindow() override;
    void openItem(QString id) override;

    // The pairing question while it is shown (for tests).
    PairingDialog* pairingDialog() const { return m_dialog; }

Q_SIGNALS:
    void pairingShown(tamrel::ui::PairingDialog* dialog);

private:
    AppRoot& m_root;
    QPointer<PairingDialog> m_dialog;
};

} // namespace tamrel::ui
