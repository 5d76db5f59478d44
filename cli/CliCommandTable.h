#pragma once

#include "cli/CommandLineDocs.h"

namespace tamrel::cli {

// The options every command takes. Static storage; thread-safe.
const QList<OptionSpec>& globalOptions();
// Every command, in the order --help lists them. Static storage; thread-safe.
const QList<CommandSpec>& commandTable();
// The command named `name`, or nullptr.
const CommandSpec* findCommand(const QString& name);

// The fields `copy` and `show --field` name, and the secret fields that --secret takes.
const QStringList& copyableFields();
const QStringList& secretFieldNames();

// The exit statuses and their meaning, the environment variables read, and the prose of --help and the
// manual page.
const QList<std::pair<QString, QString>>& exitStatusTable();
const QList<std::pair<QString, QString>>& environmentTable();
QString cliDescription();

// The manual page and completions of tamrel-cli, read from the tables above.
ProgramDocs cliProgramDocs(const QString& version);

} // namespace tamrel::cli
