/*
 * Finds where a profile's agent listens, refusing an empty runtime folder before the shared socket
 * code makes its own checks.
 */
#include "cli/AgentPlace.h"

#include "cli/front/FrontFrames.h"

namespace tamrel::cli {

std::variant<AgentPlace, QString> agentPlace(const QString& runtimeDir, const QString& folderName, bool create)
{
    if (runtimeDir.isEmpty())
        return QStringLiteral("XDG_RUNTIME_DIR is not set, so there is no private place for an agent; every command "
                              "unlocks on its own");
    // The socket's name is the same for every profile, so only `folderName` keeps their agents
    // apart.
    return localsocket::socketPlace(runtimeDir, folderName, QString::fromLatin1(front::kAgentSocketName), create);
}

} // namespace tamrel::cli
