#pragma once

#include "cli/CommandLineDocs.h"

#include <QStringList>

#include <optional>

namespace tamrel::app {

// The options of `tamrel` itself (Qt's own, such as -platform, pass through to Qt).
cli::ProgramDocs appProgramDocs();

// What the program answers on the terminal without starting the interface (--help, -h, --version, -V, the
// hidden --print-man and --print-completion SHELL, and any option neither it nor Qt takes): the exit status
// after printing to standard output or error; nothing when the interface should start. `arguments` exclude the program
// name.
std::optional<int> answerOnTerminal(const QStringList& arguments);

} // namespace tamrel::app
