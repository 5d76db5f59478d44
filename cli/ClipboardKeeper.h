#pragma once

#include <QString>

#include <optional>

namespace tamrel::cli {

// A command's process ends at once, and on X11 the clipboard empties with the process that owns it. So a
// copy starts a small detached process (this same program) that owns the clipboard, clears it 30 seconds
// later unless it changed, and exits. The text travels through a pipe, never the command line or a file.

// Starts the keeper with `text`; an error text when there is no display or it could not start.
std::optional<QString> spawnClipboardKeeper(const QString& program, const QString& text);
// The keeper's own main: reads the text from standard input, reports "ok" or the error on standard output.
int runClipboardKeeper(int argc, char** argv);

inline constexpr char kKeepClipboardArgument[] = "__keep-clipboard";

} // namespace tamrel::cli
