#pragma once

#include "engine/EngineStatus.h"

#include <optional>

namespace tamrel::ui {

enum class Screen { Splash, Onboarding, VaultFrame, SignIn, SecondFactor, Unlock };

// The screen for the root's state, first match wins: the splash until the engine and its status exist;
// onboarding while unlocked and not onboarded; the vault frame while unlocked; sign-in when signed out;
// the second factor in two-factor; the unlock screen when locked.
Screen chooseScreen(bool engineReady, const std::optional<engine::EngineStatus>& status, bool onboarded);

} // namespace tamrel::ui
