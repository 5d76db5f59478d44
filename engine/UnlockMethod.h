#pragma once

#include "engine/MasterPassword.h"

#include <QString>

#include <variant>

namespace tamrel::engine {

// The device's four-digit PIN, which the server checks and meters.
struct Pin
{
    QString digits;
};

// The platform key ("hello"), which the platform's own prompt releases.
struct PlatformKey
{
};

// How a locked vault is opened.
using UnlockMethod = std::variant<MasterPassword, Pin, PlatformKey>;

} // namespace tamrel::engine
