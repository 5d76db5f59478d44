#pragma once

// The host as far as copying goes: the real clipboard service behind a HostBridge, with a clear delay long
// enough never to fire during a test.

#include "bridge/HostBridge.h"
#include "host/ClipboardService.h"
#include "host/HostCommands.h"
#include "host/HostEvents.h"
#include "host/HttpBridge.h"

#include <chrono>

namespace tamrel::test {

struct ClipboardHost
{
    ClipboardHost() { clipboard.registerCommands(commands); }

    host::HostCommands commands;
    host::HostEvents events;
    host::HttpBridge http;
    host::ClipboardService clipboard{std::chrono::hours(1)};
    bridge::HostBridge bridge{commands, events, http};
};

} // namespace tamrel::test
