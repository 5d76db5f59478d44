#pragma once

#include "localsocket/SocketPlace.h"

#include <QString>

#include <variant>

namespace tamrel::cli {

// Where a profile's agent listens: its own folder in the user's runtime folder, and the socket in it.
using AgentPlace = localsocket::SocketPlace;
using localsocket::connectTo;
using localsocket::listenAt;
using localsocket::peerIsSameUser;

// The place of the agent named `folderName` (one per profile) under `runtimeDir` ($XDG_RUNTIME_DIR), with the
// checks of localsocket::socketPlace. Any thread.
std::variant<AgentPlace, QString> agentPlace(const QString& runtimeDir, const QString& folderName, bool create = true);

} // namespace tamrel::cli
