#pragma once

#include <QString>

namespace tamrel::cli {

// Text from the vault or the server made safe for a terminal: every C0 and C1 control character (and DEL)
// becomes a visible escape such as "\x1b", so a name cannot move the cursor, retitle the window or forge
// lines. Everything else, right-to-left text and its direction marks included, is left as it is.
enum class TerminalText {
    Line,      // a single-line value
    Multiline, // notes: tabs are kept as well
};
QString terminalSafe(const QString& text, TerminalText kind = TerminalText::Line);

} // namespace tamrel::cli
