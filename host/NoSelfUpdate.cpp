#include "host/SelfUpdate.h"

namespace tamrel::host {

// A system package is replaced by its package manager; an updater of its own would overwrite files the
// package manager owns.
std::unique_ptr<QObject> registerSelfUpdate(HostEvents&, HostCommands&)
{
    return nullptr;
}

} // namespace tamrel::host
