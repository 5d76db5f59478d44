#pragma once

#include "ui/widgets/SettingsCard.h"

#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace tamrel::browserlink {
class PairingStore;
}

namespace tamrel::ui {
class RootContext;

// The browsers paired with this computer, each with the day it was paired and a button that revokes it at
// once. Main thread only; `root` and `pairings` outlive it.
class PairedBrowsersCard : public SettingsCard
{
    Q_OBJECT

public:
    PairedBrowsersCard(RootContext& root, browserlink::PairingStore& pairings, QWidget* parent = nullptr);

    // Reads the list again.
    QCoro::Task<> reload();

Q_SIGNALS:
    // The rows show the list as last read (for tests).
    void listed();

private:
    void retranslate();
    QCoro::Task<> revoke(QString id);

    RootContext& m_root;
    browserlink::PairingStore& m_pairings;
    QLabel* m_empty = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

} // namespace tamrel::ui
