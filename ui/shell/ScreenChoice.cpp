/*
 * Maps the engine's state and the onboarding flag to one screen; a state it does not recognise
 * leads to the unlock screen rather than to the vault.
 */
#include "ui/shell/ScreenChoice.h"

namespace tamrel::ui {

Screen chooseScreen(bool engineReady, const std::optional<engine::EngineStatus>& status, bool onboarded)
{
    if (!engineReady || !status)
        return Screen::Splash;
    if (status->state == QLatin1String("unlocked"))
        return onboarded ? Screen::VaultFrame : Screen::Onboarding;
    if (status->state == QLatin1String("signed-out"))
        return Screen::SignIn;
    if (status->state == QLatin1String("two-factor"))
        return Screen::SecondFactor;
    return Screen::Unlock;
}

} // namespace tamrel::ui
