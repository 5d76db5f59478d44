#pragma once

#include <QString>

namespace tamrel::engine {

// Where the session stands. The words are what the command line prints and the wire carries; everything
// else compares the enum, so a state added here is a warning wherever a switch forgets it.
enum class SessionState { SignedOut, TwoFactor, Locked, Unlocked };

// "signed-out", "two-factor", "locked" or "unlocked".
QString toWord(SessionState state);

} // namespace tamrel::engine
