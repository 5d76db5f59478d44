#pragma once

#include "bridge/HostBridge.h"
#include "ui/widgets/SettingsCard.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;

namespace tamrel::ui {

class ScreenContext;

// The updates card over the host's "update_check" and "update_install": the installed version, then per
// state the check button (reading `loading` while checking), or the offered version with its notes and
// the install button, and the line of the outcome; always the signed-updates note. A failed check or
// install shows only the card's failure line. A system package is updated by the package manager instead:
// then the card shows the version and says so, and asks the host nothing. Main thread only; `context` and
// `bridge` outlive it.
class UpdateCard : public SettingsCard
{
    Q_OBJECT

public:
    enum class State { Idle, Checking, Available, Current, Installing, Failed };
    // Who replaces the installed programs: the host's own updater or the system's package manager.
    enum class Source { SelfUpdate, PackageManager };

    UpdateCard(ScreenContext& context, bridge::HostBridge& bridge, Source source, QWidget* parent = nullptr);

    State state() const { return m_state; }
    // Back to "idle", forgetting an offered update.
    void reset();

Q_SIGNALS:
    void stateChanged(State state);

private:
    void setState(State state);
    void refresh();
    QCoro::Task<> check();
    QCoro::Task<> install();

    ScreenContext& m_context;
    bridge::HostBridge& m_bridge;
    const Source m_source;
    State m_state = State::Idle;
    int m_generation = 0; // a check begun before the last reset() is not shown
    std::optional<bridge::HostBridge::Update> m_update;
    QLabel* m_version = nullptr;
    QLabel* m_available = nullptr;
    QLabel* m_notes = nullptr;
    QPushButton* m_install = nullptr;
    QPushButton* m_check = nullptr;
    QLabel* m_outcome = nullptr;
    QLabel* m_signed = nullptr;
    QLabel* m_packageManager = nullptr;
};

} // namespace tamrel::ui
