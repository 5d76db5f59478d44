/*
 * Turns the development server's command line into a Command holding the chosen action and its
 * checked settings. One option table feeds both the parser and the program documentation.
 * parseCommandLine registers that table with Qt's parser, settles help and version first, then
 * picks the command, fills the server configuration and, for the commands that create a single
 * account from options, the account. Wrong input leaves through usage as a UsageError, so the
 * caller gets no half-filled Command. Some values depend on earlier ones, so the order of the
 * reads matters.
 */
#include "server/CommandLine.h"

#include "crypto/Base32.h"
#include "crypto/Random.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace tamrel::server {
namespace {

// Marked noreturn because callers rely on it: after a failed check they go straight on and use the
// value without an else branch.
[[noreturn]] void usage(const QString& message)
{
    throw UsageError(message.toStdString());
}

// The fallback is returned unchecked when the option is absent. A given value must parse
// completely as a whole number and lie within the limits, both ends included. With limits 0 and
// 65535, "--port 70000" and "--port 80x" both fail with "--port must be a whole number from 0 to
// 65535".
int number(const QCommandLineParser& parser, const QString& name, int fallback, int minimum, int maximum)
{
    if (!parser.isSet(name))
        return fallback;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < minimum || value > maximum)
        usage(QStringLiteral("--%1 must be a whole number from %2 to %3").arg(name).arg(minimum).arg(maximum));
    return value;
}

// An empty value name makes a switch without an argument, such as test-hooks; parseCommandLine
// hands the name to QCommandLineOption, which reads it the same way.
cli::OptionSpec option(const QString& name, const QString& help, const QString& value = {})
{
    cli::OptionSpec entry{name, value, help, {}, false, false};
    // Derived from the placeholder: an option that takes a path but uses a placeholder other than
    // "dir" or "file" would not be marked as one.
    entry.path = value == QStringLiteral("dir") || value == QStringLiteral("file");
    return entry;
}

} // namespace

const QList<cli::OptionSpec>& devServerOptions()
{
    // Built once, on the first call. A new entry shows up in the help and the documentation, but
    // has no effect until parseCommandLine reads it by the same name. The defaults in the help
    // texts are plain words, so change them together with the values they describe, such as the
    // 65536 of kdf-memory.
    static const QList<cli::OptionSpec> options{
        option(QStringLiteral("data"), QStringLiteral("data directory (default: $XDG_DATA_HOME/tamrel-devserver)"),
               QStringLiteral("dir")),
        option(QStringLiteral("listen"), QStringLiteral("address to listen on (default 127.0.0.1)"),
               QStringLiteral("address")),
        option(QStringLiteral("port"), QStringLiteral("port, 0 for any free one (default 8443)"),
               QStringLiteral("port")),
        option(QStringLiteral("ca-dir"),
               QStringLiteral("development CA directory (default: $TAMREL_DEV_CA_DIR or "
                              "$XDG_DATA_HOME/tamrel-dev-ca)"),
               QStringLiteral("dir")),
        option(QStringLiteral("page-size"), QStringLiteral("changes per sync page (default 100)"), QStringLiteral("n")),
        option(QStringLiteral("item-limit"), QStringLiteral("items per account, 0 for none (default 0)"),
               QStringLiteral("n")),
        option(QStringLiteral("device-limit"), QStringLiteral("devices per account, 0 for none (default 5)"),
               QStringLiteral("n")),
        option(QStringLiteral("login-attempts"),
               QStringLiteral("failed sign-in steps per address in 15 minutes before 429, 0 for no limit (default "
                              "10)"),
               QStringLiteral("n")),
        option(QStringLiteral("tombstone-limit"),
               QStringLiteral("deletions remembered per account before older syncs must reset (default 1000)"),
               QStringLiteral("n")),
        option(QStringLiteral("max-body-mib"),
               QStringLiteral("largest request body in MiB; larger ones are refused unread (default 8)"),
               QStringLiteral("n")),
        option(QStringLiteral("manifest"), QStringLiteral("release manifest served as /desktop/latest.json"),
               QStringLiteral("file")),
        option(QStringLiteral("release-dir"), QStringLiteral("release files served under /desktop/"),
               QStringLiteral("dir")),
        option(QStringLiteral("test-hooks"), QStringLiteral("enable fault injection under /__test/ (loopback only)")),
        option(QStringLiteral("email"), QStringLiteral("add-account: e-mail address"), QStringLiteral("address")),
        option(QStringLiteral("password"), QStringLiteral("add-account: master password"), QStringLiteral("password")),
        option(QStringLiteral("totp-secret"),
               QStringLiteral("add-account: TOTP secret in Base32 (implies --require-2fa)"), QStringLiteral("base32")),
        option(QStringLiteral("totp"), QStringLiteral("add-account: a new random TOTP secret (implies --require-2fa)")),
        option(QStringLiteral("require-2fa"), QStringLiteral("add-account: ask for a second factor at sign-in")),
        option(QStringLiteral("backup-codes"),
               QStringLiteral("add-account: number of backup codes (default 8 with a second factor)"),
               QStringLiteral("n")),
        option(QStringLiteral("kdf-memory"), QStringLiteral("add-account: Argon2id memory in KiB (default 65536)"),
               QStringLiteral("kib")),
        option(QStringLiteral("kdf-iterations"), QStringLiteral("add-account: Argon2id iterations (default 3)"),
               QStringLiteral("n")),
        option(QStringLiteral("kdf-parallelism"), QStringLiteral("add-account: Argon2id lanes (default 1)"),
               QStringLiteral("n")),
        option(QStringLiteral("unverified"), QStringLiteral("add-account: the address is not verified yet")),
        option(QStringLiteral("suspended"), QStringLiteral("add-account: the account is suspended")),
        option(QStringLiteral("no-key-pair"), QStringLiteral("add-account: no sharing key pair")),
        option(QStringLiteral("items"), QStringLiteral("provision: number of items to fill the account with"),
               QStringLiteral("n")),
        option(QStringLiteral("seed"), QStringLiteral("provision: seed of the item contents (default 1)"),
               QStringLiteral("n")),
        option(QStringLiteral("help"), QStringLiteral("show the options and exit")),
        option(QStringLiteral("version"), QStringLiteral("show the version and exit")),
    };
    return options;
}

const QList<cli::CommandSpec>& devServerCommands()
{
    // These entries only feed the help and the documentation. parseCommandLine compares the names
    // on its own, so a new command must be added there too, as well as to the text of the
    // positional argument. The alias seed-demo is accepted there without an entry of its own.
    static const QList<cli::CommandSpec> commands{
        {QStringLiteral("serve"),
         QStringLiteral("[OPTIONS]"),
         QStringLiteral("run the HTTPS server (the default)"),
         {},
         {}},
        {QStringLiteral("provision-demo"),
         QStringLiteral("[--data DIR]"),
         QStringLiteral("create the demo accounts (alias seed-demo)"),
         {},
         {}},
        {QStringLiteral("add-account"),
         QStringLiteral("--email E --password P [OPTIONS]"),
         QStringLiteral("create one account"),
         {},
         {}},
        {QStringLiteral("provision"),
         QStringLiteral("--email E --password P --items N [--seed S] [OPTIONS]"),
         QStringLiteral("create one account filled with N realistic items, for benchmarks"),
         {},
         {}},
    };
    return commands;
}

cli::ProgramDocs devServerDocs(const QString& version)
{
    // The version comes from the caller, while --version takes it from QCoreApplication; the two
    // agree only if the caller passes the application's version.
    return {QStringLiteral("tamrel-devserver"),
            version,
            QStringLiteral("the Tamrel development server"),
            QStringLiteral("[COMMAND] [OPTIONS]"),
            QStringLiteral("A local HTTPS server that speaks the Tamrel API, for development and tests. It keeps its "
                           "accounts in an SQLite database in the data directory and serves with a certificate of "
                           "its own development CA."),
            devServerOptions(),
            devServerCommands(),
            {{QStringLiteral("TAMREL_DEV_CA_DIR"), QStringLiteral("the development CA directory, as --ca-dir")}},
            {{QStringLiteral("0"), QStringLiteral("success")},
             {QStringLiteral("1"), QStringLiteral("the server failed")},
             {QStringLiteral("2"), QStringLiteral("wrong command line")}}};
}

QString defaultDataDirectory()
{
    // GenericDataLocation does not include an application name, so the directory is appended here:
    // with XDG_DATA_HOME set to /data the result is /data/tamrel-devserver. Only the path is
    // built; nothing is created.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("tamrel-devserver"));
}

Command parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    QString description = QStringLiteral("Tamrel development server.\n\nCommands:\n");
    // Names are padded to 14 characters, the length of provision-demo, so that the summaries line
    // up; a longer name would push its summary out of the column.
    for (const cli::CommandSpec& command : devServerCommands())
        description += QStringLiteral("  %1  %2\n").arg(command.name.leftJustified(14), command.summary);
    description.chop(1);
    parser.setApplicationDescription(description);
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("serve, provision-demo, add-account or provision"));
    parser.addHelpOption();
    parser.addVersionOption();
    for (const cli::OptionSpec& option : devServerOptions()) {
        // The parser brings these two itself.
        if (option.name != QStringLiteral("help") && option.name != QStringLiteral("version"))
            parser.addOption(QCommandLineOption(option.name, option.help, option.value));
    }

    // parse, unlike process, neither prints nor exits: an error comes back as text for usage, and
    // help and version are left to the checks below. It takes the first argument as the program
    // name, so the list must include it.
    if (!parser.parse(arguments))
        usage(parser.errorText());

    Command command;
    const QStringList positional = parser.positionalArguments();
    // Help and version come before the checks on the command, so --help works even next to an
    // unknown command or a missing --email. An option the parser does not know has already failed
    // above.
    if (parser.isSet(QStringLiteral("help"))) {
        command.kind = Command::Kind::Help;
        command.helpText = parser.helpText();
        return command;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        // The version has no kind of its own: it travels as Help with a different text.
        command.kind = Command::Kind::Help;
        command.helpText = QStringLiteral("tamrel-devserver %1\n").arg(QCoreApplication::applicationVersion());
        return command;
    }
    if (positional.size() > 1)
        usage(QStringLiteral("one command at a time"));
    // Without a positional argument the command is serve, so "--port 9000" alone means serving on
    // that port.
    const QString name = positional.value(0, QStringLiteral("serve"));
    if (name == QStringLiteral("serve"))
        command.kind = Command::Kind::Serve;
    else if (name == QStringLiteral("provision-demo") || name == QStringLiteral("seed-demo"))
        command.kind = Command::Kind::ProvisionDemo;
    else if (name == QStringLiteral("add-account"))
        command.kind = Command::Kind::AddAccount;
    else if (name == QStringLiteral("provision"))
        command.kind = Command::Kind::Provision;
    else
        usage(QStringLiteral("unknown command ") + name);

    // The defaults already in config act as the fallbacks below, so an absent numeric option
    // leaves its field unchanged. These options are read and checked for all the commands, not
    // just for serve.
    ServerConfig& config = command.config;
    config.dataDir =
        parser.isSet(QStringLiteral("data")) ? parser.value(QStringLiteral("data")) : defaultDataDirectory();
    // Empty when the option is absent; the environment variable named in the help is not looked up
    // here.
    config.caDir = parser.value(QStringLiteral("ca-dir"));
    // isSet comes first so that an absent option does not replace the default address. Only IP
    // addresses pass: ::1 does, localhost does not.
    if (parser.isSet(QStringLiteral("listen")) &&
        !config.listenAddress.setAddress(parser.value(QStringLiteral("listen"))))
        usage(QStringLiteral("--listen needs an IP address"));
    // The limits are exactly those of quint16, so the cast loses nothing.
    config.port = static_cast<quint16>(number(parser, QStringLiteral("port"), config.port, 0, 65535));
    config.pageSize = number(parser, QStringLiteral("page-size"), config.pageSize, 1, 10000);
    config.itemLimit = number(parser, QStringLiteral("item-limit"), config.itemLimit, 0, 10000000);
    config.deviceLimit = number(parser, QStringLiteral("device-limit"), config.deviceLimit, 0, 1000);
    config.loginAttempts = number(parser, QStringLiteral("login-attempts"), config.loginAttempts, 0, 1000000);
    config.tombstoneLimit = number(parser, QStringLiteral("tombstone-limit"), config.tombstoneLimit, 0, 10000000);
    // The option counts MiB and the field bytes: 8 becomes 8388608. The default takes the same way
    // there and back, so one that is not a whole number of MiB would be rounded down.
    config.maxBodyBytes =
        qint64(number(parser, QStringLiteral("max-body-mib"), int(config.maxBodyBytes / (1024 * 1024)), 1, 1024)) *
        1024 * 1024;
    // Both are empty when not given, which ApiRouter tests for: with neither set, the manifest
    // path answers 204 and the other release files 404.
    config.manifestFile = parser.value(QStringLiteral("manifest"));
    config.releaseDir = parser.value(QStringLiteral("release-dir"));
    config.testHooks = parser.isSet(QStringLiteral("test-hooks"));
    if (config.testHooks && !config.listenAddress.isLoopback())
        usage(QStringLiteral("--test-hooks is only allowed on a loopback address"));

    // Both commands take the same account options; for the others the account keeps its defaults.
    if (command.kind == Command::Kind::AddAccount || command.kind == Command::Kind::Provision) {
        NewAccount& account = command.account;
        account.email = parser.value(QStringLiteral("email"));
        account.password = parser.value(QStringLiteral("password"));
        if (account.email.isEmpty() || account.password.isEmpty())
            usage(QStringLiteral("%1 needs --email and --password").arg(name));
        // A given secret wins when --totp is set too. Sixteen Base32 characters of 5 bits each
        // make 80 bits, the 10 bytes required here; a random secret has 20 bytes.
        if (parser.isSet(QStringLiteral("totp-secret"))) {
            const std::optional<QByteArray> secret = crypto::base32Decode(parser.value(QStringLiteral("totp-secret")));
            if (!secret || secret->size() < 10)
                usage(QStringLiteral("--totp-secret needs Base32 of at least 80 bits"));
            account.totpSecret = *secret;
        } else if (parser.isSet(QStringLiteral("totp"))) {
            account.totpSecret = crypto::randomPublicBytes(20);
        }
        // Must follow the secret: either way of getting one turns the second factor on, even
        // without --require-2fa.
        account.requireSecondFactor = parser.isSet(QStringLiteral("require-2fa")) || !account.totpSecret.isEmpty();
        // The default depends on the line above: 8 codes with a second factor, none without. An
        // explicit number from 0 to 100 is taken in both cases.
        account.backupCodes =
            number(parser, QStringLiteral("backup-codes"), account.requireSecondFactor ? 8 : 0, 0, 100);
        // Counted in KiB: the least is 19 MiB, the default 64 MiB and the most 1 GiB.
        account.kdf.memoryKib = number(parser, QStringLiteral("kdf-memory"), 65536, 19456, 1048576);
        account.kdf.iterations = number(parser, QStringLiteral("kdf-iterations"), 3, 2, 10);
        account.kdf.parallelism = number(parser, QStringLiteral("kdf-parallelism"), 1, 1, 4);
        // This switch and --no-key-pair are negative, so their fields are inverted: with neither
        // given, the address is verified and the account has a key pair.
        account.emailVerified = !parser.isSet(QStringLiteral("unverified"));
        account.suspended = parser.isSet(QStringLiteral("suspended"));
        account.keyPair = !parser.isSet(QStringLiteral("no-key-pair"));
    }
    if (command.kind == Command::Kind::Provision) {
        // Checked separately because number would quietly return its fallback of 0. An explicit
        // "--items 0" is accepted.
        if (!parser.isSet(QStringLiteral("items")))
            usage(QStringLiteral("provision needs --items"));
        command.itemCount = number(parser, QStringLiteral("items"), 0, 0, 1000000);
        // number returns an int, so the seed ends at the largest int, 2147483647, and the cast to
        // quint32 keeps its value.
        command.seed = quint32(number(parser, QStringLiteral("seed"), 1, 0, 2147483647));
    }
    return command;
}

} // namespace tamrel::server
