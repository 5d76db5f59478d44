#pragma once

#include "engine/ApiClient.h"
#include "engine/HelloProvider.h"
#include "engine/OfflineCopyStore.h"
#include "engine/SecureStore.h"

#include <QString>

#include <functional>
#include <memory>

namespace tamrel::engine {

// How long an unlocked vault may go without use before it locks: 15 minutes, for every client.
inline constexpr qint64 kIdleLockMs = 15 * 60 * 1000;

// Everything the engine reaches outside memory. Cryptography is called directly and needs no substitute.
struct EngineDependencies
{
    std::shared_ptr<const ApiClient> api;    // required
    std::shared_ptr<SecureStore> store;      // required
    std::shared_ptr<OfflineCopyStore> cache; // optional: the offline copy
    std::shared_ptr<HelloProvider> hello;    // optional: platform-key unlock
    bool folders = true;                     // whether the section list is used
    QString apiOrigin;                       // the configured server origin
    std::function<QString()> deviceName;     // the label sent at login
    std::function<qint64()> now;             // milliseconds since the epoch
    qint64 idleMs = kIdleLockMs;             // idle lock delay
};

// "Tamrel — Linux": the name, an em dash and the platform word.
QString desktopDeviceLabel();

} // namespace tamrel::engine
