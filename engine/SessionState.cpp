/*
 * Turns a session state into its fixed lowercase word.
 */
#include "engine/SessionState.h"

namespace tamrel::engine {

QString toWord(SessionState state)
{
    switch (state) {
    case SessionState::SignedOut:
        return QStringLiteral("signed-out");
    case SessionState::TwoFactor:
        return QStringLiteral("two-factor");
    case SessionState::Locked:
        return QStringLiteral("locked");
    case SessionState::Unlocked:
        return QStringLiteral("unlocked");
    }
    // Reached only by a value that matches no case above; the caller then gets a null string.
    return {};
}

} // namespace tamrel::engine
