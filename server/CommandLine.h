#pragma once

#include "cli/CommandLineDocs.h"
#include "server/Provisioner.h"
#include "server/ServerConfig.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace tamrel::server {

// A command line that cannot be run; the message says why.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What one run of tamrel-devserver does:
//   serve [options]                       (the default)
//   provision-demo [--data DIR]           (alias seed-demo)
//   add-account --email E --password P [--totp-secret BASE32 | --totp] [--require-2fa] [--backup-codes N] …
//   provision --email E --password P --items N [--seed S] [add-account's options]
struct Command
{
    enum class Kind { Serve, ProvisionDemo, AddAccount, Provision, Help };

    Kind kind = Kind::Serve;
    ServerConfig config;
    NewAccount account;
    int itemCount = 0; // provision
    quint32 seed = 1;  // provision
    QString helpText;
};

// Parses the arguments (the first is the program). Throws UsageError.
Command parseCommandLine(const QStringList& arguments);
// The options and commands the parser takes, which --help, the manual page and the completions show.
const QList<cli::OptionSpec>& devServerOptions();
const QList<cli::CommandSpec>& devServerCommands();
cli::ProgramDocs devServerDocs(const QString& version);
// ${XDG_DATA_HOME:-~/.local/share}/tamrel-devserver
QString defaultDataDirectory();

} // namespace tamrel::server
