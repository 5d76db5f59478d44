#include "cli/CliApp.h"

#include "cli/CaFile.h"
#include "cli/CliCommandTable.h"
#include "cli/ServerOrigin.h"
#include "cli/TerminalText.h"
#include "cli/plain/TypedInput.h"
#include "crypto/Encoding.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace tamrel::cli {
namespace {

const QString kServerVariable = QStringLiteral("TAMREL_SERVER");
const QString kCaFileVariable = QStringLiteral("TAMREL_CA_FILE");

QSet<QString> namesOf(const QList<OptionSpec>& options, bool withValue)
{
    QSet<QString> names;
    for (const OptionSpec& option : options) {
        if (option.value.isEmpty() != withValue)
            names.insert(option.name);
    }
    return names;
}

// The command word: the first word that is neither an option nor the value of a global option. -1 when there
// is none; `valueMissing`, when given, receives a global option that ends the line without its value.
qsizetype commandIndex(const QStringList& words, QString* valueMissing = nullptr)
{
    static const QSet<QString> globalValued = namesOf(globalOptions(), true);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        if (!word.startsWith(QStringLiteral("--")) && word != QStringLiteral("-V"))
            return i;
        if (globalValued.contains(word.mid(2))) {
            if (i + 1 == words.size() && valueMissing)
                *valueMissing = word;
            ++i;
        }
    }
    return -1;
}

// `text` broken into lines of at most `width` characters at spaces; blank lines kept.
QString wrapped(const QString& text, qsizetype width)
{
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        QString line;
        for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
                lines.append(line);
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        lines.append(line);
    }
    return lines.join(u'\n');
}

QString optionWord(const OptionSpec& option)
{
    return option.value.isEmpty() ? QStringLiteral("--%1").arg(option.name)
                                  : QStringLiteral("--%1 %2").arg(option.name, option.value);
}

QString optionHelp(const OptionSpec& option)
{
    QString help = option.help;
    if (!option.choices.isEmpty() && !option.value.contains(u'|'))
        help += QStringLiteral(": %1").arg(option.choices.join(QStringLiteral(", ")));
    if (option.repeatable)
        help += QStringLiteral(" (repeatable)");
    return help;
}

bool wantsJson(const QStringList& words)
{
    const qsizetype end = words.indexOf(QStringLiteral("--"));
    return words.first(end < 0 ? words.size() : end).contains(QStringLiteral("--json"));
}

QString commandHelp(const CommandSpec& command)
{
    QString text = QStringLiteral("  ") + (command.name + u' ' + command.synopsis).trimmed() + u'\n';
    text += QStringLiteral("      %1\n").arg(command.summary);
    for (const OptionSpec& option : command.options)
        text += QStringLiteral("        %1  %2\n").arg(optionWord(option).leftJustified(22), optionHelp(option));
    return text;
}

QString globalOptionsHelp()
{
    QString text = QStringLiteral("\nOptions of every command:\n");
    for (const OptionSpec& option : globalOptions()) {
        text += QStringLiteral("  %1  %2\n").arg(optionWord(option).leftJustified(22), optionHelp(option));
    }
    return text;
}

} // namespace

std::optional<int> CliApp::printDocumentation(const QStringList& arguments)
{
    bool ok = true;
    const std::optional<QString> text = documentationRequest(cliProgramDocs(m_env.version), arguments, &ok);
    if (!text)
        return std::nullopt;
    if (!ok)
        return usage(*text);
    m_out << *text;
    m_out.flush();
    return ExitOk;
}

CliApp::CliApp(CliEnvironment environment) : m_env(std::move(environment)), m_out(*m_env.out), m_err(*m_env.err) {}

QString CliApp::helpText()
{
    QString text = QStringLiteral("Usage: tamrel-cli [OPTIONS] COMMAND [ARGS]\n\nCommands:\n");
    for (const CommandSpec& command : commandTable())
        text += commandHelp(command);
    text += globalOptionsHelp();
    text += u'\n' + wrapped(cliDescription(), 100) + QStringLiteral("\n\nEnvironment:\n");
    for (const auto& [variable, meaning] : environmentTable())
        text += QStringLiteral("  %1  %2\n").arg(variable.leftJustified(15), meaning);
    text += QStringLiteral("\nExit status:\n");
    for (const auto& [status, meaning] : exitStatusTable())
        text += QStringLiteral("  %1 %2\n").arg(status.rightJustified(2), meaning);
    return text;
}

int CliApp::helpCommand(const QStringList& arguments)
{
    if (arguments.isEmpty()) {
        m_out << helpText();
        m_out.flush();
        return ExitOk;
    }
    const CommandSpec* command = arguments.size() == 1 ? findCommand(arguments.first()) : nullptr;
    if (!command)
        return usage(arguments.size() == 1 ? QStringLiteral("unknown command %1").arg(arguments.first())
                                           : QStringLiteral("help takes one command"));
    m_out << QStringLiteral("Usage: tamrel-cli [OPTIONS] %1\n\n")
                 .arg((command->name + u' ' + command->synopsis).trimmed())
          << commandHelp(*command) << globalOptionsHelp();
    m_out.flush();
    return ExitOk;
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
    m_json = wantsJson(arguments);
    QString valueMissing;
    const qsizetype index = commandIndex(arguments, &valueMissing);
    const QStringList leading = arguments.first(index < 0 ? arguments.size() : index);
    if (leading.contains(QStringLiteral("--version")) || leading.contains(QStringLiteral("-V"))) {
        if (m_json)
            printJson(QJsonObject{{QStringLiteral("version"), m_env.version}});
        else
            m_out << "tamrel-cli " << m_env.version << '\n';
        m_out.flush();
        co_return ExitOk;
    }
    if (const std::optional<int> printed = printDocumentation(arguments))
        co_return *printed;
    const bool help = arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"));
    if (help || index < 0) {
        if (!help)
            co_return usage(valueMissing.isEmpty() ? QStringLiteral("no command given")
                                                   : QStringLiteral("%1 needs a value").arg(valueMissing));
        m_out << helpText();
        m_out.flush();
        co_return ExitOk;
    }
    const QStringList words = arguments;
    const QString command = arguments.takeAt(index);
    const CommandSpec* found = findCommand(command);
    if (!found)
        co_return usage(QStringLiteral("unknown command %1").arg(command));
    if (command == QStringLiteral("help")) {
        QStringList named = arguments.mid(index);
        named.removeIf([](const QString& word) { return word.startsWith(u'-'); });
        co_return helpCommand(named);
    }

    std::variant<Context, QString> resolved = contextFor(*found, std::move(arguments), words);
    if (const auto* error = std::get_if<QString>(&resolved))
        co_return usage(*error);
    Context context = std::get<Context>(std::move(resolved));
    stopAgentForSessionChange(command, context);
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
        status = reportError(QStringLiteral("error"), QString::fromLocal8Bit(failure.what()), ExitError);
    }
    m_out.flush();
    m_err.flush();
    co_return status;
}

std::variant<CliApp::Context, QString> CliApp::contextFor(const CommandSpec& command, QStringList arguments,
                                                          const QStringList& words) const
{
    QString error;
    std::optional<CliArguments> parsed =
        CliArguments::parse(arguments, namesOf(globalOptions(), true) + namesOf(command.options, true),
                            namesOf(globalOptions(), false) + namesOf(command.options, false), &error);
    if (!parsed)
        return error;

    const auto fromEnvironment = [this](const QString& name) {
        return m_env.environmentVariable ? m_env.environmentVariable(name) : std::nullopt;
    };
    // The option wins over the environment, which wins over the built-in server.
    std::optional<QString> serverText = parsed->value(QStringLiteral("server"));
    QString serverSource = QStringLiteral("--server");
    if (!serverText) {
        serverText = fromEnvironment(kServerVariable);
        serverSource = kServerVariable;
    }
    std::optional<QString> caFile = parsed->value(QStringLiteral("ca-file"));
    QString caSource = QStringLiteral("--ca-file");
    if (!caFile) {
        caFile = fromEnvironment(kCaFileVariable);
        caSource = kCaFileVariable;
    }
    // Normalised once, here: every later comparison and record uses this one spelling of the origin.
    const std::optional<QString> server = normalizeServerOrigin(serverText.value_or(m_env.defaultServer));
    if (!server)
        return QStringLiteral("%1 takes an https origin: https://HOST[:PORT]").arg(serverSource);
    Context context{{*server, caFile.value_or(QString()), QByteArray(),
                     parsed->value(QStringLiteral("profile")).value_or(QString())},
                    *parsed,
                    m_json,
                    parsed->has(QStringLiteral("password-stdin")),
                    words};
    if (!context.settings.caFile.isEmpty()) {
        std::variant<QByteArray, CaFileError> pem = readCaFile(context.settings.caFile);
        if (const auto* refused = std::get_if<CaFileError>(&pem))
            return QStringLiteral("%1 %2: %3").arg(caSource, context.settings.caFile, refused->reason);
        context.settings.caPem = std::get<QByteArray>(std::move(pem));
    }
    if (!context.settings.profile.isEmpty() &&
        !QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{1,32}$")).match(context.settings.profile).hasMatch())
        return QStringLiteral("--profile takes 1 to 32 letters, digits, '-' or '_'");
    return context;
}

bool CliApp::onlyReadsVault(const QStringList& words)
{
    static const QStringList readers{QStringLiteral("list"), QStringLiteral("show"), QStringLiteral("copy"),
                                     QStringLiteral("totp"), QStringLiteral("status")};
    const qsizetype index = commandIndex(words);
    return index >= 0 && readers.contains(words[index]);
}

std::optional<CliSettings> CliApp::agentSettings(QStringList arguments) const
{
    const qsizetype index = commandIndex(arguments);
    if (index < 0 || arguments.first(index).contains(QStringLiteral("--version")) ||
        arguments.first(index).contains(QStringLiteral("-V")) || arguments.contains(QStringLiteral("--help")) ||
        arguments.contains(QStringLiteral("-h")))
        return std::nullopt;
    bool ok = true;
    if (documentationRequest(cliProgramDocs(m_env.version), arguments, &ok))
        return std::nullopt;
    const QStringList words = arguments;
    const QString command = arguments.takeAt(index);
    const CommandSpec* found = findCommand(command);
    if (!found || !servedByAgent(command))
        return std::nullopt;
    std::variant<Context, QString> resolved = contextFor(*found, std::move(arguments), words);
    if (const auto* context = std::get_if<Context>(&resolved))
        return context->settings;
    return std::nullopt;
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
    else if (command == QStringLiteral("totp"))
        status = co_await totp(context);
    else if (command == QStringLiteral("auto-save"))
        status = co_await autoSave(context);
    else if (command == QStringLiteral("unlock"))
        status = co_await unlockAgent(context);
    else if (command == QStringLiteral("lock"))
        status = lockAgent(context);
    co_return status;
}

QCoro::Task<std::optional<crypto::SecretBytes>> CliApp::readSecret(QString prompt, QString what, const Context& context,
                                                                   int* exitStatus)
{
    QCoro::Task<TypedAnswer> asking = m_env.readSecret(prompt, context.passwordStdin);
    TypedAnswer answer = co_await asking;
    if (answer.locked) {
        *exitStatus = fail(QStringLiteral("locked"));
        co_return std::nullopt;
    }
    std::optional<crypto::SecretBytes>& secret = answer.bytes;
    if (!secret) {
        *exitStatus = usage(QStringLiteral("no %1 given").arg(what));
        co_return std::nullopt;
    }
    if (secret->size() > qsizetype(plain::kMaxTypedLineBytes)) {
        *exitStatus = usage(QStringLiteral("the %1 is longer than %2 bytes").arg(what).arg(plain::kMaxTypedLineBytes));
        co_return std::nullopt;
    }
    if (!crypto::isWellFormedUtf8(secret->view())) {
        *exitStatus = usage(QStringLiteral("the %1 is not valid UTF-8").arg(what));
        co_return std::nullopt;
    }
    if (secret->size() == 0) {
        *exitStatus = invalidInput(QStringLiteral("the %1 is empty").arg(what));
        co_return std::nullopt;
    }
    co_return std::move(secret);
}

QCoro::Task<std::optional<QString>> CliApp::readSecretText(QString prompt, QString what, const Context& context,
                                                           int* exitStatus)
{
    QCoro::Task<std::optional<crypto::SecretBytes>> reading = readSecret(prompt, what, context, exitStatus);
    const std::optional<crypto::SecretBytes> secret = co_await reading;
    if (!secret)
        co_return std::nullopt;
    co_return QString::fromUtf8(secret->view());
}

QCoro::Task<std::optional<crypto::SecretBytes>> CliApp::readUnlockSecret(const Context& context, int* exitStatus)
{
    const bool withPin = context.arguments.has(QStringLiteral("pin"));
    QCoro::Task<std::optional<crypto::SecretBytes>> reading =
        withPin
            ? readSecret(QStringLiteral("PIN: "), QStringLiteral("PIN"), context, exitStatus)
            : readSecret(QStringLiteral("Master password: "), QStringLiteral("master password"), context, exitStatus);
    co_return co_await reading;
}

QCoro::Task<std::optional<QString>> CliApp::readAnswer(QString prompt, int* exitStatus, QString missing)
{
    QCoro::Task<TypedAnswer> asking = m_env.readLine(prompt);
    const TypedAnswer answer = co_await asking;
    if (answer.locked) {
        *exitStatus = fail(QStringLiteral("locked"));
        co_return std::nullopt;
    }
    const std::optional<crypto::SecretBytes>& line = answer.bytes;
    if (!line || line->isEmpty()) {
        *exitStatus = usage(missing);
        co_return std::nullopt;
    }
    if (!crypto::isWellFormedUtf8(line->view())) {
        *exitStatus = usage(QStringLiteral("the answer is not valid UTF-8"));
        co_return std::nullopt;
    }
    if (line->size() > qsizetype(plain::kMaxTypedLineBytes)) {
        *exitStatus = usage(QStringLiteral("the answer is longer than %1 bytes").arg(plain::kMaxTypedLineBytes));
        co_return std::nullopt;
    }
    co_return QString::fromUtf8(line->view());
}

QCoro::Task<std::shared_ptr<engine::VaultEngine>> CliApp::sessionEngine(const Context& context, int* exitStatus)
{
    std::shared_ptr<engine::VaultEngine> vault = m_env.makeEngine(context.settings);
    co_await vault->ready();
    if (vault->status().state == QStringLiteral("signed-out"))
        co_return vault;
    const QString origin = m_env.loadProfile(context.settings).sessionOrigin;
    if (origin == context.settings.server)
        co_return vault;
    // The token belongs to the server that issued it; any other server could replay it.
    *exitStatus =
        reportError(QStringLiteral("signed_out"),
                    origin.isEmpty() ? QStringLiteral("the server of the stored session is not known; sign in again")
                                     : QStringLiteral("signed in to %1; sign in to this server first").arg(origin),
                    exitStatusFor(QStringLiteral("signed_out")));
    co_return std::shared_ptr<engine::VaultEngine>();
}

QCoro::Task<std::shared_ptr<engine::VaultEngine>> CliApp::openVault(const Context& context, int* exitStatus,
                                                                    std::optional<crypto::SecretBytes> password)
{
    std::shared_ptr<engine::VaultEngine> vault = co_await sessionEngine(context, exitStatus);
    if (!vault)
        co_return vault;
    const engine::EngineStatus status = vault->status();
    if (status.state == QStringLiteral("unlocked"))
        co_return vault;
    if (status.state != QStringLiteral("locked")) {
        *exitStatus = notSignedIn();
        if (!m_json)
            m_err << "Sign in first: tamrel-cli login EMAIL\n";
        co_return std::shared_ptr<engine::VaultEngine>();
    }
    engine::EngineResult result;
    const bool withPin = context.arguments.has(QStringLiteral("pin"));
    if (!password) {
        QCoro::Task<std::optional<crypto::SecretBytes>> reading = readUnlockSecret(context, exitStatus);
        password = co_await reading;
    }
    if (!password)
        co_return std::shared_ptr<engine::VaultEngine>();
    showStatusLine(QStringLiteral("Unlocking…"));
    if (withPin) {
        const QString pin = QString::fromUtf8(password->view());
        password->wipe();
        result = co_await vault->unlockWithPin(pin);
    } else {
        // Moved on to the key derivation, which wipes it as soon as the keys exist.
        QCoro::Task<engine::EngineResult> unlocking = vault->unlock(engine::MasterPassword(std::move(*password)));
        result = co_await unlocking;
    }
    clearStatusLine();
    if (result.error) {
        QJsonObject details;
        if (result.attemptsLeft)
            details.insert(QStringLiteral("attemptsLeft"), *result.attemptsLeft);
        *exitStatus = fail(*result.error, details);
        co_return std::shared_ptr<engine::VaultEngine>();
    }
    if (result.status.offline) {
        // A server that fails verification may be an impostor or a misconfiguration; either way the user
        // must hear about it rather than quietly get the offline copy.
        if (const int certificate = certificateFailure(); certificate != ExitOk) {
            *exitStatus = certificate;
            co_return std::shared_ptr<engine::VaultEngine>();
        }
        // Shared items are never kept on disk: without this they would vanish from the list without a word.
        m_err << "Offline: showing the copy kept on this computer, which holds your own items only (shared items "
                 "need a connection).\n";
    }
    co_return vault;
}

int CliApp::certificateFailure()
{
    const std::optional<QString> problem = m_env.certificateProblem ? m_env.certificateProblem() : std::nullopt;
    if (!problem)
        return ExitOk;
    return reportError(QStringLiteral("certificate"),
                       QStringLiteral("the server's certificate is not trusted: %1").arg(*problem), ExitCertificate);
}

int CliApp::fail(const QString& key, const QJsonObject& details)
{
    if (key == QStringLiteral("network")) {
        if (const int certificate = certificateFailure(); certificate != ExitOk)
            return certificate;
        if (m_env.changeOutcomeUnknown && m_env.changeOutcomeUnknown())
            return reportError(key, unknownOutcomeText(), exitStatusFor(key), details);
    }
    return reportError(key, errorText(key, QStringLiteral(TAMREL_WEBSITE_HOST)), exitStatusFor(key), details);
}

int CliApp::failSection(const QString& key)
{
    return reportError(key, sectionErrorText(key), exitStatusFor(key));
}

int CliApp::notSignedIn()
{
    return reportError(QStringLiteral("signed_out"), QStringLiteral("No one is signed in on this profile."),
                       exitStatusFor(QStringLiteral("signed_out")));
}

int CliApp::noSuchSection(const QString& wanted)
{
    return reportError(QStringLiteral("not_found"), QStringLiteral("No section has the id or name \"%1\".").arg(wanted),
                       ExitNotFound);
}

int CliApp::noSecureStore(const QString& reason)
{
    return reportError(QStringLiteral("no_secret_service"), reason, ExitNoSecureStore);
}

int CliApp::usage(const QString& message)
{
    const int status = reportError(QStringLiteral("usage"), message, ExitUsage);
    if (!m_json) {
        m_err << "Run tamrel-cli --help for the commands.\n";
        m_err.flush();
    }
    return status;
}

int CliApp::invalidInput(const QString& message)
{
    return reportError(QStringLiteral("invalid_input"), message, ExitUsage);
}

int CliApp::reportError(const QString& key, const QString& message, int status, const QJsonObject& details)
{
    if (m_json) {
        QJsonObject error{{QStringLiteral("key"), key}, {QStringLiteral("message"), message}};
        for (auto it = details.begin(); it != details.end(); ++it)
            error.insert(it.key(), it.value());
        printJson(QJsonObject{{QStringLiteral("error"), error}});
        m_out.flush();
        return status;
    }
    // The message may quote what the user typed or what the server sent.
    m_err << key << ": " << terminalSafe(message) << '\n';
    if (const QJsonValue left = details.value(QStringLiteral("attemptsLeft")); left.isDouble())
        m_err << "Attempts left: " << left.toInt() << '\n';
    m_err.flush();
    return status;
}

void CliApp::showStatusLine(const QString& text)
{
    // A terminal only: in a log or a pipe the line would stay behind as noise.
    if (!m_env.errIsTerminal)
        return;
    m_err << text;
    m_err.flush();
    m_statusLine = true;
}

void CliApp::clearStatusLine()
{
    if (!m_statusLine)
        return;
    m_err << "\r\x1b[K";
    m_err.flush();
    m_statusLine = false;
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
