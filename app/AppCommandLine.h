#pragma once

#include "cli/CommandLineDocs.h"

#include <QByteArray>
#include <QStringList>

#include <variant>

namespace tamrel::app {

// The options of `tamrel` itself (Qt's own, such as -platform, pass through to Qt).
cli::ProgramDocs appProgramDocs();

// What the interface starts with.
struct StartOptions
{
    // From --ca-file: the file of the certificates trusted for the server instead of the system's; empty for the
    // built-in trust.
    QString caFile;
};

// Either what the program answers on the terminal without starting the interface (--help, -h, --version, -V, the
// hidden --print-man and --print-completion SHELL, and any option neither it nor Qt takes): the exit status after
// printing to standard output or error; or the options the interface starts with. `arguments` exclude the
// program name.
std::variant<int, StartOptions> readCommandLine(const QStringList& arguments);

// The certificates of `options.caFile` (empty when none was given), or the exit status after saying on standard
// error why they cannot be used. Reading certificates needs the application object: call it once it exists.
std::variant<QByteArray, int> readServerCa(const StartOptions& options);

} // namespace tamrel::app
