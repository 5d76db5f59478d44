#pragma once

#include "ui/widgets/SettingsCard.h"

class QLabel;
class QPushButton;

namespace tamrel::ui {

class ScreenContext;

// The general card: when the vault locks itself, what closing the window does (the tray note, or the
// minimising note when the desktop has no notification area) and the sign-out button. Main thread only;
// `context` outlives it.
class GeneralCard : public SettingsCard
{
    Q_OBJECT

public:
    explicit GeneralCard(ScreenContext& context, QWidget* parent = nullptr);

    // Whether the desktop shows the tray icon now; chooses the note.
    void setTrayAvailable(bool available);

Q_SIGNALS:
    void signOutRequested();

private:
    void refresh();

    ScreenContext& m_context;
    bool m_trayAvailable = true;
    QLabel* m_autoLock = nullptr;
    QLabel* m_trayNote = nullptr;
    QPushButton* m_signOut = nullptr;
};

} // namespace tamrel::ui
