#pragma once

#include <optional>
#include <string>

namespace tamrel::cli::front {

// Runs the command line `argv` in the running agent of its profile, when one runs in a private folder of
// $XDG_RUNTIME_DIR, belongs to this user and takes the command: its output is written here as it comes, its
// questions are answered from this process's terminal or input, and its exit status answered. Nothing when
// no agent took the command and nothing was done: the caller runs the full program instead.
std::optional<int> runInAgent(int argc, char** argv);

// The profile the command line names (--profile NAME or --profile=NAME), empty for the default one; nothing
// when it names one that could not be a profile (the full program reports that).
std::optional<std::string> profileOf(int argc, char** argv);

} // namespace tamrel::cli::front
