#pragma once

#include <QString>

namespace tamrel::cli {

// The command line's own device name for a profile: the application's identifier with ".cli" (and
// ".<profile>"). Its secure-store service, data folder and agent folder are named by it, so that the command
// line never shares a session with the desktop application or with another profile.
QString profileIdentifier(const QString& profile);

} // namespace tamrel::cli
