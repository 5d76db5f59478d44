#pragma once

#include "cli/commands/CliCommand.h"

#include <QString>

#include <memory>

namespace tamrel::cli {

// The verb `word` names, over `run`; nothing for a word no verb has. `help` is made apart (HelpCommand): it
// runs before the command line is parsed.
std::unique_ptr<CliCommand> commandFor(const QString& word, CommandRun& run);

} // namespace tamrel::cli
