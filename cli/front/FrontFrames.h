#pragma once

// How an agent and the command-line front talk while the agent runs a command for it. The front opens with
// one JSON frame ({"type":"front", …}, every text in it Base64, so that the front writes it without a JSON
// library); the agent answers with AgentChannel frames (a 4-byte big-endian length, then the bytes) whose
// first byte says what follows. Plain bytes on purpose: the front links nothing but the C++ library.

namespace tamrel::cli::front {

inline constexpr char kOutFrame = 'o';       // bytes for standard output
inline constexpr char kErrFrame = 'e';       // bytes for standard error
inline constexpr char kDoneFrame = 'd';      // the command's exit status, in decimal
inline constexpr char kDeclinedFrame = 'x';  // not served here, nothing was done: the front runs the full program
inline constexpr char kAskSecretFrame = 's'; // '1' (read it from standard input) or '0', then the prompt
inline constexpr char kAskLineFrame = 'l';   // the prompt of a visible answer
// The front's answer to an ask: an empty frame at the end of its input, else this byte and what was typed.
inline constexpr char kTypedFrame = '+';

// The environment variables a front hands over: those the command's words depend on, and those that say
// where the clipboard is.
inline constexpr const char* kForwardedVariables[] = {"TAMREL_SERVER", "TAMREL_CA_FILE", "DISPLAY", "WAYLAND_DISPLAY",
                                                      "XAUTHORITY"};

// The commands an agent serves; the front offers it no other. `status` tells what the agent holds.
inline constexpr const char* kAgentCommands[] = {"list", "show", "copy",     "totp",  "add",
                                                 "edit", "rm",   "sections", "status"};

// The command line's name is the application's identifier and this: its settings, secure-store entries and
// the agent's folder in $XDG_RUNTIME_DIR (then "." and the profile when one is given).
inline constexpr char kCliSuffix[] = ".cli";
inline constexpr char kAgentSocketName[] = "agent.socket";

} // namespace tamrel::cli::front
