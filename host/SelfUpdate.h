#pragma once

#include <QObject>

#include <memory>

namespace tamrel::host {

class HostCommands;
class HostEvents;

// Registers "update_check" and "update_install" over the compiled-in updater configuration and returns the
// object that serves them, which must live as long as `commands` is used. A build whose updates come from
// the system's package manager has no updater: it registers nothing and returns null. `events` outlives the
// returned object. Main thread only.
std::unique_ptr<QObject> registerSelfUpdate(HostEvents& events, HostCommands& commands);

} // namespace tamrel::host
