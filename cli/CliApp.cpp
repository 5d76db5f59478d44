#include "cli/CliApp.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace tamrel::cli {
namespace {

const QSet<QString> kGlobalValued{QStringLiteral("server"), QStringLiteral("ca-file"), QStringLiteral("profile")};
// "verbose" is acted on by main(), before anything can log.
const QSet<QString> kGlobalFlags{QStringLiteral("json"), QStringLiteral("password-stdin"), QStringLiteral("help"),
                                 QStringLiteral("pin"), QStringLiteral("verbose")};

struct CommandOptions
{
    QSet<QString> valued;
    QSet<QString> flags;
};

const QSet<QString> kItemFieldOptions{
    QStringLiteral("name"),    QStringLiteral("username"),   QStringLiteral("url"),       QStringLiteral("notes"),
    QStringLiteral("holder"),  QStringLiteral("expiry"),     QStringLiteral("bank-name"), QStringLiteral("swift"),
    QStringLiteral("section"), QStringLiteral("importance"), QStringLiteral("secret")};

const QHash<QString, CommandOptions>& commandOptions()
{
    static const QHash<QString, CommandOptions> options{
        {QStringLiteral("login"),
         {{QStringLiteral("totp"), QStringLiteral("backup-code")},
          {QStringLiteral("email-code"), QStringLiteral("replace-device")}}},
        {QStringLiteral("logout"), {}},
        {QStringLiteral("status"), {}},
        {QStringLiteral("pin"), {}},
        {QStringLiteral("list"),
         {{QStringLiteral("kind"), QStringLiteral("search"), QStringLiteral("section"), QStringLiteral("sort")},
          {QStringLiteral("shared")}}},
        {QStringLiteral("show"), {{QStringLiteral("field")}, {QStringLiteral("reveal")}}},
        {QStringLiteral("copy"), {}},
        {QStringLiteral("add"),
         {kItemFieldOptions + QSet<QString>{QStringLiteral("kind"), QStringLiteral("vault")},
          {QStringLiteral("favorite"), QStringLiteral("generate")}}},
        {QStringLiteral("edit"), {kItemFieldOptions, {QStringLiteral("favorite"), QStringLiteral("generate")}}},
        {QStringLiteral("rm"), {}},
        {QStringLiteral("sections"), {}},
        {QStringLiteral("generate"),
         {{QStringLiteral("length"), QStringLiteral("words"), QStringLiteral("separator")},
          {QStringLiteral("passphrase"), QStringLiteral("capitalize"), QStringLiteral("include-digit"),
           QStringLiteral("no-upper"), QStringLiteral("no-lower"), QStringLiteral("no-digits"),
           QStringLiteral("no-symbols"), QStringLiteral("allow-similar")}}},
    };
    return options;
}

// The command word: the first word that is neither an option nor the value of a global option.
qsizetype commandIndex(const QStringList& words)
{
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        if (!word.startsWith(QStringLiteral("--")))
            return i;
        if (kGlobalValued.contains(word.mid(2)))
            ++i;
    }
    return -1;
}

} // namespace

CliApp::CliApp(CliEnvironment environment) : m_env(std::move(environment)), m_out(*m_env.out), m_err(*m_env.err) {}

QString CliApp::helpText()
{
    return QStringLiteral(
        "Usage: tamrel-cli [--server URL] [--ca-file PEM] [--profile NAME] [--json] [--verbose] COMMAND [ARGS]\n"
        "\n"
        "Commands:\n"
        "  login EMAIL [--totp CODE | --backup-code CODE | --email-code | --pin] [--replace-device]\n"
        "  status                     the session state, without unlocking\n"
        "  logout\n"
        "  list [--kind login|card|bank] [--search TEXT] [--section ID|NAME]\n"
        "       [--sort default|date|importance] [--shared]\n"
        "  show ID [--field NAME] [--reveal]\n"
        "  copy ID FIELD              the value stays on the clipboard for 30 seconds\n"
        "  add [--kind KIND] --name NAME [--username U] [--url U] [--notes N] [--holder H]\n"
        "      [--expiry MM/YY] [--bank-name B] [--swift S] [--section ID|NAME] [--importance LEVEL]\n"
        "      [--favorite] [--vault COLLECTION-ID] [--secret FIELD]... [--generate]\n"
        "  edit ID [the options of add, except --kind and --vault]\n"
        "  rm ID\n"
        "  sections | sections add NAME | sections rename ID NAME | sections rm ID\n"
        "  generate [--length N] [--no-upper] [--no-lower] [--no-digits] [--no-symbols] [--allow-similar]\n"
        "  generate --passphrase [--words N] [--separator -|.|_|space] [--capitalize] [--include-digit]\n"
        "  pin setup | pin disable\n"
        "\n"
        "The vault unlocks for the length of one command: with the master password (prompted, or the\n"
        "first line of standard input with --password-stdin), or with the PIN (--pin). Without a server\n"
        "it opens the offline copy. Secret fields (password, number, cvv, pin, iban) are never taken from\n"
        "the command line: name them with --secret FIELD and they are prompted without echo, or read one\n"
        "per line from standard input. --generate fills a login's password with a new one.\n"
        "--json gives machine-readable output for the reading commands. --verbose adds diagnostic log\n"
        "lines on standard error.\n"
        "\n"
        "Errors go to standard error as KEY: TEXT. Exit status:\n"
        "  0 success   1 other error   2 wrong command line   3 not signed in, wrong password or code\n"
        "  4 no connection or offline   5 not found   6 changed on another device\n"
        "  7 refused (plan, permission, input)   8 no display for the clipboard\n");
}

QCoro::Task<int> CliApp::run(QStringList arguments)
{
    const qsizetype index = commandIndex(arguments);
    if (arguments.contains(QStringLiteral("--help")) || index < 0) {
        m_out << helpText();
        m_out.flush();
        co_return index < 0 && !arguments.contains(QStringLiteral("--help")) ? ExitUsage : ExitOk;
    }
    const QString command = arguments.takeAt(index);
    const auto options = commandOptions().constFind(command);
    if (options == commandOptions().constEnd())
        co_return usage(QStringLiteral("unknown command %1").arg(command));

    QString error;
    std::optional<CliArguments> parsed =
        CliArguments::parse(arguments, kGlobalValued + options->valued, kGlobalFlags + options->flags, &error);
    if (!parsed)
        co_return usage(error);

    Context context{{parsed->value(QStringLiteral("server")).value_or(m_env.defaultServer),
                     parsed->value(QStringLiteral("ca-file")).value_or(QString()),
                     parsed->value(QStringLiteral("profile")).value_or(QString())},
                    *parsed,
                    parsed->has(QStringLiteral("json")),
                    parsed->has(QStringLiteral("password-stdin"))};
    if (!context.settings.server.startsWith(QStringLiteral("https://")))
        co_return usage(QStringLiteral("--server must be an https URL"));
    if (!context.settings.caFile.isEmpty() && !QFileInfo(context.settings.caFile).isReadable())
        co_return usage(QStringLiteral("cannot read --ca-file %1").arg(context.settings.caFile));
    if (!context.settings.profile.isEmpty() &&
        !QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{1,32}$")).match(context.settings.profile).hasMatch())
        co_return usage(QStringLiteral("--profile takes 1 to 32 letters, digits, '-' or '_'"));

    int status = ExitError;
    if (command == QStringLiteral("login"))
        status = co_await login(context);
    else if (command == QStringLiteral("logout"))
        status = co_await logout(context);
    else if (command == QStringLiteral("status"))
        status = co_await this->status(context);
    else if (command == QStringLiteral("pin"))
        status = co_await pin(context);
    else if (command == QStringLiteral("list"))
        status = co_await list(context);
    else if (command == QStringLiteral("show"))
        status = co_await show(context);
    else if (command == QStringLiteral("copy"))
        status = co_await copy(context);
    else if (command == QStringLiteral("add"))
        status = co_await add(context);
    else if (command == QStringLiteral("edit"))
        status = co_await edit(context);
    else if (command == QStringLiteral("rm"))
        status = co_await remove(context);
    else if (command == QStringLiteral("sections"))
        status = co_await sections(context);
    else if (command == QStringLiteral("generate"))
        status = generate(context);
    m_out.flush();
    m_err.flush();
    co_return status;
}

std::optional<QString> CliApp::readSecret(const QString& prompt, const Context& context)
{
    return m_env.readSecret(prompt, context.passwordStdin);
}

QCoro::Task<std::unique_ptr<engine::VaultEngine>> CliApp::openVault(const Context& context, int* exitStatus,
                                                                    std::optional<QString> password)
{
    std::unique_ptr<engine::VaultEngine> vault = m_env.makeEngine(context.settings);
    co_await vault->ready();
    const engine::EngineStatus status = vault->status();
    if (status.state == QStringLiteral("unlocked"))
        co_return vault;
    if (status.state != QStringLiteral("locked")) {
        *exitStatus = fail(QStringLiteral("signed_out"));
        m_err << "Sign in first: tamrel-cli login EMAIL\n";
        co_return std::unique_ptr<engine::VaultEngine>();
    }
    engine::EngineResult result;
    if (context.arguments.has(QStringLiteral("pin"))) {
        const std::optional<QString> pin = password ? password : readSecret(QStringLiteral("PIN: "), context);
        if (!pin) {
            *exitStatus = usage(QStringLiteral("no PIN given"));
            co_return std::unique_ptr<engine::VaultEngine>();
        }
        result = co_await vault->unlockWithPin(*pin);
    } else {
        if (!password)
            password = readSecret(QStringLiteral("Master password: "), context);
        if (!password) {
            *exitStatus = usage(QStringLiteral("no master password given"));
            co_return std::unique_ptr<engine::VaultEngine>();
        }
        result = co_await vault->unlock(*password);
    }
    if (result.error) {
        *exitStatus = fail(*result.error);
        if (result.attemptsLeft)
            m_err << "Attempts left: " << *result.attemptsLeft << '\n';
        co_return std::unique_ptr<engine::VaultEngine>();
    }
    if (result.status.offline)
        m_err << "Offline: showing the copy kept on this computer.\n";
    co_return vault;
}

int CliApp::fail(const QString& key)
{
    m_err << key << ": " << errorText(key, QStringLiteral(TAMREL_WEBSITE_HOST)) << '\n';
    m_err.flush();
    return exitStatusFor(key);
}

int CliApp::failSection(const QString& key)
{
    m_err << key << ": " << sectionErrorText(key) << '\n';
    m_err.flush();
    return exitStatusFor(key);
}

int CliApp::usage(const QString& message)
{
    m_err << "tamrel-cli: " << message << "\nRun tamrel-cli --help for the commands.\n";
    m_err.flush();
    return ExitUsage;
}

void CliApp::printJson(const QJsonValue& value)
{
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    m_out << QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}

void CliApp::rememberDevice(const Context& context, const engine::EngineStatus& status)
{
    if (status.deviceId && m_env.saveDeviceId)
        m_env.saveDeviceId(context.settings, *status.deviceId);
}

} // namespace tamrel::cli
