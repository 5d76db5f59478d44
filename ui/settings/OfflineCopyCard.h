#pragma once

#include "ui/widgets/SettingsCard.h"

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace tamrel::bridge {
class HostBridge;
}

namespace tamrel::ui {
class RootContext;

// The offline-copy card. Its button flips the "tamrel.offlineCopy" preference and the card at once; turning
// on then syncs with force, so the engine writes a fresh copy, and turning off deletes the copy through the
// host's "cache_delete". Neither waits for the busy flag, and their results are not shown. Main thread
// only; `root` and `bridge` outlive it.
class OfflineCopyCard : public SettingsCard
{
    Q_OBJECT

public:
    OfflineCopyCard(RootContext& root, bridge::HostBridge& bridge, QWidget* parent = nullptr);

    bool isOn() const { return m_on; }
    // Reads the preference again.
    void reset();

Q_SIGNALS:
    // The sync or the deletion that followed a flip has finished (for tests).
    void flipDone();

private:
    void refresh();
    void flip();
    QCoro::Task<> syncCopy();
    QCoro::Task<> deleteCopy();

    RootContext& m_root;
    bridge::HostBridge& m_bridge;
    bool m_on = true;
    QLabel* m_text = nullptr;
    QPushButton* m_button = nullptr;
};

} // namespace tamrel::ui
