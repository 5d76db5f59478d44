#pragma once

#include "engine/VaultEngine.h"
#include "ui/widgets/SettingsCard.h"

#include <qcoro/qcorotask.h>

class QLabel;

namespace tamrel::ui {

class RootContext;
class SwitchButton;

// The automatic-saving card: a switch for logins and one for cards. The switches show the engine's
// settings and nothing else: a flip asks the account through `run` and the switch follows only when the
// engine's settings are read again after a change without error, so a refused change leaves it as it was.
// Main thread only; `root` outlives it.
class AutoSaveCard : public SettingsCard
{
    Q_OBJECT

public:
    explicit AutoSaveCard(RootContext& root, QWidget* parent = nullptr);

    // Shows the engine's last known settings, then asks the account for them again.
    void reset();

Q_SIGNALS:
    // The settings were read again (after loading or after a change); for tests and the page.
    void settingsRead();

private:
    void refresh();
    QCoro::Task<> load();
    QCoro::Task<> change(bool logins, bool on);

    RootContext& m_root;
    engine::AutoSaveSettings m_settings;
    SwitchButton* m_logins = nullptr;
    SwitchButton* m_cards = nullptr;
    QLabel* m_loginsTitle = nullptr;
    QLabel* m_loginsText = nullptr;
    QLabel* m_cardsTitle = nullptr;
    QLabel* m_cardsText = nullptr;
    QLabel* m_note = nullptr;
};

} // namespace tamrel::ui
