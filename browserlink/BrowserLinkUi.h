#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace tamrel::browserlink {

// What the browser link asks of the application's window. Main thread only.
class BrowserLinkUi
{
public:
    virtual ~BrowserLinkUi() = default;

    // Asks the user whether `browser`, showing `code`, may pair; true only on an explicit confirmation.
    virtual QCoro::Task<bool> confirmPairing(QString browser, QString code) = 0;
    // Brings the window forward.
    virtual void showWindow() = 0;
    // Brings the window forward on the item `id` (when the vault is open).
    virtual void openItem(QString id) = 0;
};

} // namespace tamrel::browserlink
