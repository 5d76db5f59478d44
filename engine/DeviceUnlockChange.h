#pragma once

#include "engine/MasterPassword.h"

#include <QString>

#include <variant>

namespace tamrel::engine {

// A PIN for this device, set up under the account's master password.
struct SetUpPin
{
    MasterPassword masterPassword;
    QString pin;
};

struct TurnPinOff
{
};

// The platform key for this device, set up under the account's master password.
struct SetUpPlatformKey
{
    MasterPassword masterPassword;
};

struct TurnPlatformKeyOff
{
};

// A change to the quicker ways this device unlocks.
using DeviceUnlockChange = std::variant<SetUpPin, TurnPinOff, SetUpPlatformKey, TurnPlatformKeyOff>;

} // namespace tamrel::engine
