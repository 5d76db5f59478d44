#pragma once

#include <optional>
#include <string>

namespace tamrel::cli::front {

// Runs the command line `argv` in the running agent of its profile, when the command is one an agent serves
// and the agent runs in a private folder of $XDG_RUNTIME_DIR, as this user and as `agentProgram` (the full
// program, resolved), and takes the command: its output is written here as it comes, its
// questions are answered from this process's terminal or input, and its exit status answered. Nothing when
// no agent took the command and nothing was done: the caller runs the full program instead.
std::optional<int> runInAgent(int argc, char** argv, const std::string& agentProgram);

// The profile the command line names (--profile NAME or --profile=NAME), empty for the default one; nothing
// when it names one that could not be a profile (the full program reports that).
std::optional<std::string> profileOf(int argc, char** argv);

} // namespace tamrel::cli::front
