#pragma once

class QCoreApplication;

namespace tamrel::cli {

// The agent's own main, run as this program with kServeAgentArgument and the `unlock` command's end of a
// socket pair as standard input: reads the command line and the password from it, unlocks, answers the
// outcome, and when that succeeded serves the profile's socket until it locks. Its exit status.
int runAgent(QCoreApplication& application);

} // namespace tamrel::cli
