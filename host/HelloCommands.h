#pragma once

#include "host/HostCommands.h"

namespace tamrel::host {

// "hello_available", "hello_create" and "hello_sign": this platform has no device-bound key, so the first two
// answer false and "hello_sign" answers null once its challenge (1 to 128 bytes) is checked. They run on the
// thread pool like any host command that may wait for a platform key service.
class HelloCommands
{
public:
    static constexpr qsizetype maxChallengeBytes = 128;

    // Adds the three commands. They hold no state, so nothing needs to outlive `commands`.
    static void registerCommands(HostCommands& commands);
};

} // namespace tamrel::host
