/*
 * Runs the development server's command line: a documentation request is answered first, then the
 * parsed command either prepares data and exits or starts the server and enters the event loop.
 * The exit code is 0 on success, 2 for wrong usage and 1 for other exceptions caught here.
 */
#include "crypto/Base32.h"
#include "crypto/Totp.h"
#include "server/CommandLine.h"
#include "server/Database.h"
#include "server/DemoData.h"
#include "server/DevServer.h"
#include "server/Provisioner.h"
#include "server/RealisticVault.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <exception>

using namespace tamrel;
using namespace tamrel::server;

namespace {

// Creates the account, then prints what its owner needs to sign in. The TOTP secret appears both
// as Base32 text and as a URI, and an account without a secret or backup codes gets no empty
// label.
int addAccount(const Command& command, QTextStream& out)
{
    Database database(Database::fileInDataDirectory(command.config.dataDir));
    Provisioner provisioner(database);
    const ProvisionedAccount account = provisioner.createAccount(command.account);
    out << "created " << account.email << Qt::endl;
    if (!account.totpSecret.isEmpty()) {
        out << "  TOTP secret: " << crypto::base32Encode(account.totpSecret) << Qt::endl;
        out << "  " << crypto::totp::provisioningUri(account.email, account.totpSecret) << Qt::endl;
    }
    if (!account.backupCodes.isEmpty())
        out << "  backup codes: " << account.backupCodes.join(QStringLiteral(" ")) << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before arguments() is called, and the version must be set before devServerDocs is
    // given it below.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tamrel-devserver"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAMREL_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Filled in by documentationRequest: when it comes back false, the text goes to stderr and the
    // exit code is 2.
    bool documented = true;
    if (const std::optional<QString> text = tamrel::cli::documentationRequest(
            devServerDocs(QCoreApplication::applicationVersion()), QCoreApplication::arguments().mid(1), &documented)) {
        (documented ? out : err) << *text << Qt::flush;
        return documented ? 0 : 2;
    }
    try {
        const Command command = parseCommandLine(QCoreApplication::arguments());
        switch (command.kind) {
        case Command::Kind::Help:
            out << command.helpText << Qt::flush;
            return 0;
        case Command::Kind::ProvisionDemo: {
            Database database(Database::fileInDataDirectory(command.config.dataDir));
            for (const QString& line : provisionDemo(database))
                out << line << Qt::endl;
            return 0;
        }
        case Command::Kind::AddAccount:
            return addAccount(command, out);
        case Command::Kind::Provision: {
            Database database(Database::fileInDataDirectory(command.config.dataDir));
            for (const QString& line :
                 provisionRealisticVault(database, command.account, command.itemCount, command.seed))
                out << line << Qt::endl;
            return 0;
        }
        case Command::Kind::Serve:
            // Leaves only the switch. The other commands return from their case, so serving alone
            // reaches the code below.
            break;
        }
        // Lives on this stack frame, so it stays alive until exec() returns.
        DevServer server(command.config);
        // Comes before the "listening" line, which reports the port actually bound.
        server.start();
        // Scripts and tests read the bound port from this line.
        out << "listening " << server.origin() << Qt::endl;
        if (command.config.testHooks)
            out << "test hooks enabled under /__test/" << Qt::endl;
        return QCoreApplication::exec();
    } catch (const UsageError& error) {
        // Usage errors get their own exit code, so a script can tell a mistyped option from a
        // server that failed to run.
        err << "tamrel-devserver: " << error.what() << "\n(see --help)" << Qt::endl;
        return 2;
    } catch (const std::exception& error) {
        err << "tamrel-devserver: " << error.what() << Qt::endl;
        return 1;
    }
}
