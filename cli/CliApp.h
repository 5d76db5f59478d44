#pragma once

#include "cli/CliArguments.h"
#include "cli/CliEnvironment.h"
#include "cli/CliErrors.h"
#include "cli/CliOutput.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <variant>

namespace tamrel::cli {

struct CommandSpec;

// The `tamrel-cli` front end: parses one command line, runs it over a VaultEngine made by the environment
// and answers an exit status. Output goes to the environment's streams. Used from the main thread.
class CliApp
{
public:
    explicit CliApp(CliEnvironment environment);

    // `arguments` without the program name.
    QCoro::Task<int> run(QStringList arguments);
    // The same for the program's raw arguments, which must be UTF-8: anything else is refused, never
    // guessed at, so that no two different inputs become the same text.
    QCoro::Task<int> run(QList<QByteArray> rawArguments);
    // Inside the agent: where the command line `arguments` would run (server, certificates, profile) when it
    // names a command the agent serves and parses without error; nothing for every other command line, which
    // then runs as a program of its own. Prints nothing.
    std::optional<CliSettings> agentSettings(QStringList arguments) const;
    // The commands that need an open vault, which an agent keeping one unlocked serves.
    static bool servedByAgent(const QString& command);
    // Whether the command line `words` only reads the vault (list, show, copy, totp, status).
    static bool onlyReadsVault(const QStringList& words);

    static QString helpText();

    CliApp(const CliApp&) = delete;
    CliApp& operator=(const CliApp&) = delete;

private:
    // What a command line gives its verb, read from the words after the command word.
    struct ParsedLine
    {
        CliSettings settings;
        CliArguments arguments;
    };

    // The settings and arguments of `command` from its `arguments` (the command line without the command
    // word); or the usage error.
    std::variant<ParsedLine, QString> parse(const CommandSpec& command, const QStringList& arguments) const;
    // --print-completion SHELL and --print-man, hidden: their exit status when asked for, else nothing.
    std::optional<int> printDocumentation(const QStringList& arguments);

    CliEnvironment m_env;
    CliOutput m_output;
    QTextStream& m_out;
    QTextStream& m_err;
};

} // namespace tamrel::cli
