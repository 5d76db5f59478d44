#pragma once

#include "cli/CliArguments.h"
#include "cli/CliEnvironment.h"
#include "cli/CliErrors.h"

#include <QStringList>

namespace tamrel::cli {

class CliOutput;

// One command line on its way through a verb: where it runs, what it was given, how it speaks, and the exit
// status a step that gives up leaves for the verb to answer.
struct CommandRun
{
    CliEnvironment& env;
    CliOutput& output;
    CliSettings settings;
    CliArguments arguments;
    QStringList words; // the whole command line, for the agent to run it again
    bool json = false;
    bool passwordStdin = false;
    int status = ExitOk;
};

} // namespace tamrel::cli
