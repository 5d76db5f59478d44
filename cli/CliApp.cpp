#include "cli/CliApp.h"

#include "cli/CaFile.h"
#include "cli/ServerOrigin.h"
#include "crypto/Encoding.h"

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
        "  0 success   1 other error   2 wrong command line (or input that is not UTF-8)\n"
        "  3 not signed in (or signed in to another server), wrong password or code\n"
        "  4 no connection or offline   5 not found   6 changed on another device\n"
        "  7 refused (plan, permission, input)   8 no display for the clipboard\n"
        "  9 no Secret Service to keep the session in (no D-Bus session bus, as over SSH, or none on it)\n"
        "  10 the server's certificate is not trusted (unknown authority, hostname mismatch, expired)\n");
}

QCoro::Task<int> CliApp::run(QList<QByteArray> rawArguments)
{
    QStringList arguments;
    for (qsizetype i = 0; i < rawArguments.size(); ++i) {
        if (!crypto::isWellFormedUtf8(rawArguments[i]))
            co_return usage(QStringLiteral("argument %1 is not valid UTF-8").arg(i + 1));
        arguments.append(QString::fromUtf8(rawArguments[i]));
    }
    QCoro::Task<int> running = run(std::move(arguments));
    co_return co_await running;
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

    // Normalised once, here: every later comparison and record uses this one spelling of the origin.
    const std::optional<QString> server =
        normalizeServerOrigin(parsed->value(QStringLiteral("server")).value_or(m_env.defaultServer));
    if (!server)
        co_return usage(QStringLiteral("--server takes an https origin: https://HOST[:PORT]"));
    Context context{{*server, parsed->value(QStringLiteral("ca-file")).value_or(QString()), QByteArray(),
                     parsed->value(QStringLiteral("profile")).value_or(QString())},
                    *parsed,
                    parsed->has(QStringLiteral("json")),
                    parsed->has(QStringLiteral("password-stdin"))};
    if (!context.settings.caFile.isEmpty()) {
        std::variant<QByteArray, CaFileError> pem = readCaFile(context.settings.caFile);
        if (const auto* refused = std::get_if<CaFileError>(&pem))
            co_return usage(QStringLiteral("--ca-file %1: %2").arg(context.settings.caFile, refused->reason));
        context.settings.caPem = std::get<QByteArray>(std::move(pem));
    }
    if (!context.settings.profile.isEmpty() &&
        !QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{1,32}$")).match(context.settings.profile).hasMatch())
        co_return usage(QStringLiteral("--profile takes 1 to 32 letters, digits, '-' or '_'"));
    // Checked up front and quickly: without a store the keychain library would wait for tens of seconds.
    if (command != QStringLiteral("generate") && m_env.secureStoreProblem) {
        if (const std::optional<QString> problem = m_env.secureStoreProblem())
            co_return noSecureStore(*problem);
    }

    int status = ExitError;
    try {
        QCoro::Task<int> running = runCommand(command, std::move(context));
        status = co_await running;
    } catch (const std::exception& failure) {
        // The engine reports its own failures as values; what reaches here is a host service that failed
        // outside an operation (the secure store while signing out).
        m_err << "error: " << QString::fromLocal8Bit(failure.what()) << '\n';
        status = ExitError;
    }
    m_out.flush();
    m_err.flush();
    co_return status;
}

QCoro::Task<int> CliApp::runCommand(QString command, Context context)
{
    int status = ExitUsage;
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
    co_return status;
}

std::optional<crypto::SecretBytes> CliApp::readSecret(const QString& prompt, const QString& what,
                                                      const Context& context, int* exitStatus)
{
    std::optional<crypto::SecretBytes> secret = m_env.readSecret(prompt, context.passwordStdin);
    if (!secret) {
        *exitStatus = usage(QStringLiteral("no %1 given").arg(what));
        return std::nullopt;
    }
    if (!crypto::isWellFormedUtf8(secret->view())) {
        *exitStatus = usage(QStringLiteral("the %1 is not valid UTF-8").arg(what));
        return std::nullopt;
    }
    return secret;
}

std::optional<QString> CliApp::readSecretText(const QString& prompt, const QString& what, const Context& context,
                                              int* exitStatus)
{
    const std::optional<crypto::SecretBytes> secret = readSecret(prompt, what, context, exitStatus);
    if (!secret)
        return std::nullopt;
    return QString::fromUtf8(secret->view());
}

std::optional<QString> CliApp::readAnswer(const QString& prompt, int* exitStatus)
{
    const std::optional<QByteArray> line = m_env.readLine(prompt);
    if (!line || line->isEmpty()) {
        *exitStatus = usage(QStringLiteral("no answer given"));
        return std::nullopt;
    }
    if (!crypto::isWellFormedUtf8(*line)) {
        *exitStatus = usage(QStringLiteral("the answer is not valid UTF-8"));
        return std::nullopt;
    }
    return QString::fromUtf8(*line);
}

QCoro::Task<std::unique_ptr<engine::VaultEngine>> CliApp::sessionEngine(const Context& context, int* exitStatus)
{
    std::unique_ptr<engine::VaultEngine> vault = m_env.makeEngine(context.settings);
    co_await vault->ready();
    if (vault->status().state == QStringLiteral("signed-out"))
        co_return vault;
    const QString origin = m_env.loadProfile(context.settings).sessionOrigin;
    if (origin == context.settings.server)
        co_return vault;
    // The token belongs to the server that issued it; any other server could replay it.
    if (origin.isEmpty())
        m_err << "signed_out: the server of the stored session is not known; sign in again\n";
    else
        m_err << "signed_out: signed in to " << origin << "; sign in to this server first\n";
    m_err.flush();
    *exitStatus = exitStatusFor(QStringLiteral("signed_out"));
    co_return std::unique_ptr<engine::VaultEngine>();
}

QCoro::Task<std::unique_ptr<engine::VaultEngine>> CliApp::openVault(const Context& context, int* exitStatus,
                                                                    std::optional<crypto::SecretBytes> password)
{
    std::unique_ptr<engine::VaultEngine> vault = co_await sessionEngine(context, exitStatus);
    if (!vault)
        co_return vault;
    const engine::EngineStatus status = vault->status();
    if (status.state == QStringLiteral("unlocked"))
        co_return vault;
    if (status.state != QStringLiteral("locked")) {
        *exitStatus = fail(QStringLiteral("signed_out"));
        m_err << "Sign in first: tamrel-cli login EMAIL\n";
        co_return std::unique_ptr<engine::VaultEngine>();
    }
    engine::EngineResult result;
    const bool withPin = context.arguments.has(QStringLiteral("pin"));
    if (!password)
        password = withPin ? readSecret(QStringLiteral("PIN: "), QStringLiteral("PIN"), context, exitStatus)
                           : readSecret(QStringLiteral("Master password: "), QStringLiteral("master password"), context,
                                        exitStatus);
    if (!password)
        co_return std::unique_ptr<engine::VaultEngine>();
    if (withPin) {
        const QString pin = QString::fromUtf8(password->view());
        password->wipe();
        result = co_await vault->unlockWithPin(pin);
    } else {
        // Moved on to the key derivation, which wipes it as soon as the keys exist.
        QCoro::Task<engine::EngineResult> unlocking = vault->unlock(engine::MasterPassword(std::move(*password)));
        result = co_await unlocking;
    }
    if (result.error) {
        *exitStatus = fail(*result.error);
        if (result.attemptsLeft)
            m_err << "Attempts left: " << *result.attemptsLeft << '\n';
        co_return std::unique_ptr<engine::VaultEngine>();
    }
    if (result.status.offline) {
        // A server that fails verification may be an impostor or a misconfiguration; either way the user
        // must hear about it rather than quietly get the offline copy.
        if (const int certificate = certificateFailure(); certificate != ExitOk) {
            *exitStatus = certificate;
            co_return std::unique_ptr<engine::VaultEngine>();
        }
        m_err << "Offline: showing the copy kept on this computer.\n";
    }
    co_return vault;
}

int CliApp::certificateFailure()
{
    const std::optional<QString> problem = m_env.certificateProblem ? m_env.certificateProblem() : std::nullopt;
    if (!problem)
        return ExitOk;
    m_err << "certificate: the server's certificate is not trusted: " << *problem << '\n';
    m_err.flush();
    return ExitCertificate;
}

int CliApp::fail(const QString& key)
{
    if (key == QStringLiteral("network")) {
        if (const int certificate = certificateFailure(); certificate != ExitOk)
            return certificate;
    }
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

int CliApp::noSecureStore(const QString& reason)
{
    m_err << "no Secret Service: " << reason << '\n';
    m_err.flush();
    return ExitNoSecureStore;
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
    CliProfileRecord profile = m_env.loadProfile(context.settings);
    if (status.deviceId) {
        profile.deviceId = *status.deviceId;
        profile.deviceOrigin = context.settings.server;
    }
    profile.sessionOrigin = context.settings.server;
    m_env.saveProfile(context.settings, profile);
}

} // namespace tamrel::cli
