/*
 * Creates the update commands from the compiled-in settings and registers them before ownership of
 * the serving object passes to the caller.
 */
#include "host/SelfUpdate.h"

#include "host/UpdateCommands.h"
#include "host/Updater.h"

namespace tamrel::host {

std::unique_ptr<QObject> registerSelfUpdate(HostEvents& events, HostCommands& commands)
{
    auto updates = std::make_unique<UpdateCommands>(events, Updater::Settings::compiledIn());
    updates->registerCommands(commands);
    return updates;
}

} // namespace tamrel::host
