/*
 * Maps engine readiness, session state and the onboarding flag to one screen, with no side
 * effects.
 */
#include "ui/shell/ScreenChoice.h"

namespace tamrel::ui {

Screen chooseScreen(bool engineReady, const std::optional<engine::EngineStatus>& status, bool onboarded)
{
    if (!engineReady || !status)
        return Screen::Splash;
    switch (status->state) {
    case engine::SessionState::Unlocked:
        return onboarded ? Screen::VaultFrame : Screen::Onboarding;
    case engine::SessionState::SignedOut:
        return Screen::SignIn;
    case engine::SessionState::TwoFactor:
        return Screen::SecondFactor;
    case engine::SessionState::Locked:
        return Screen::Unlock;
    }
    // Only a value outside the enumeration gets here; it never opens the vault frame.
    return Screen::Unlock;
}

} // namespace tamrel::ui
