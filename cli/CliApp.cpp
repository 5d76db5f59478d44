/*
 * Turns a command line into one executed command and its exit status. run() answers requests for
 * the version, documentation and help itself; for the rest, parse() settles options, environment
 * and CA file before the verb from commandFor() is executed. The command word has to be found
 * before the line is parsed, because its own options decide which words are values.
 * agentSettings() goes through the same steps without running or printing anything, so both paths
 * draw the same settings from the same words. All output passes through the streams of the
 * environment, which must outlive the object.
 */
#include "cli/CliApp.h"

#include "cli/AgentLink.h"
#include "cli/CaFile.h"
#include "cli/CliCommandTable.h"
#include "cli/ServerOrigin.h"
#include "cli/commands/CommandFactory.h"
#include "cli/commands/Verbs.h"
#include "cli/front/FrontFrames.h"
#include "crypto/Encoding.h"
#include "engine/EngineError.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace tamrel::cli {
namespace {

// Both names also appear in parse()'s messages, to tell the user where a bad value came from.
const QString kServerVariable = QStringLiteral("TAMREL_SERVER");
const QString kCaFileVariable = QStringLiteral("TAMREL_CA_FILE");

QSet<QString> namesOf(const QList<OptionSpec>& options, bool withValue)
{
    QSet<QString> names;
    for (const OptionSpec& option : options) {
        // True when the option's kind is the one asked for. For an option with the value text
        // "CODE", isEmpty() is false: it differs from withValue = true and is kept, and equals
        // withValue = false and is skipped.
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
        // A leading -h is returned as if it were the command; run() and agentSettings() therefore
        // look for -h before they use the word.
        if (!word.startsWith(QStringLiteral("--")) && word != QStringLiteral("-V"))
            return i;
        // Steps over the value as well, so that it is not taken for the command: in "--profile
        // work list" i goes from 0 to 1 here and to 2 in the loop, where "list" is found. A single
        // word such as "--profile=work" is not in the set, so nothing after it is skipped.
        if (globalValued.contains(word.mid(2))) {
            if (i + 1 == words.size() && valueMissing)
                *valueMissing = word;
            ++i;
        }
    }
    return -1;
}

// Looks at the raw words because errors found before parsing must already come out in the right
// form. Words after a bare "--" are not options: "show -- --json" gives false.
bool wantsJson(const QStringList& words)
{
    const qsizetype end = words.indexOf(QStringLiteral("--"));
    return words.first(end < 0 ? words.size() : end).contains(QStringLiteral("--json"));
}

} // namespace

// Three outcomes: nothing when the line asks for no documentation, a usage error when it asks
// wrongly (the text is then the message), and otherwise the printed text with ExitOk.
std::optional<int> CliApp::printDocumentation(const QStringList& arguments)
{
    bool ok = true;
    const std::optional<QString> text = documentationRequest(cliProgramDocs(m_env.version), arguments, &ok);
    if (!text)
        return std::nullopt;
    if (!ok)
        return m_output.usage(*text);
    m_out << *text;
    m_out.flush();
    return ExitOk;
}

// m_output and the streams are taken from m_env, not from the parameter, which has been moved from
// by then. This relies on m_env being declared first in the class. Both stream pointers must be
// set, as they are dereferenced here.
CliApp::CliApp(CliEnvironment environment)
    : m_env(std::move(environment)), m_output(m_env), m_out(*m_env.out), m_err(*m_env.err)
{}

bool CliApp::servedByAgent(const QString& command)
{
    for (const char* served : front::kAgentCommands) {
        if (command == QLatin1String(served))
            return true;
    }
    return false;
}

QString CliApp::helpText()
{
    return HelpCommand::fullText();
}

QCoro::Task<int> CliApp::run(QList<QByteArray> rawArguments)
{
    QStringList arguments;
    for (qsizetype i = 0; i < rawArguments.size(); ++i) {
        // Checked before the conversion, because fromUtf8() would quietly put replacement
        // characters in place of bad bytes and the command would act on a different text. The
        // message counts arguments from 1.
        if (!crypto::isWellFormedUtf8(rawArguments[i]))
            co_return m_output.usage(QStringLiteral("argument %1 is not valid UTF-8").arg(i + 1));
        arguments.append(QString::fromUtf8(rawArguments[i]));
    }
    QCoro::Task<int> running = run(std::move(arguments));
    co_return co_await running;
}

QCoro::Task<int> CliApp::run(QStringList arguments)
{
    const bool json = wantsJson(arguments);
    // Set before anything can fail, so that even the first usage error follows --json.
    m_output.setJson(json);
    QString valueMissing;
    const qsizetype index = commandIndex(arguments, &valueMissing);
    // Only words before the command count for the version; in "list --version" the option is left
    // to the parser of list.
    const QStringList leading = arguments.first(index < 0 ? arguments.size() : index);
    if (leading.contains(QStringLiteral("--version")) || leading.contains(QStringLiteral("-V"))) {
        if (json)
            m_output.printJson(QJsonObject{{QStringLiteral("version"), m_env.version}});
        else
            m_out << "tamrel-cli " << m_env.version << '\n';
        m_out.flush();
        co_return ExitOk;
    }
    if (const std::optional<int> printed = printDocumentation(arguments))
        co_return *printed;
    const bool help = arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"));
    // Help is honoured anywhere on the line. Without it and without a command, a trailing global
    // option is the likelier mistake: "--profile" alone gives "--profile needs a value".
    if (help || index < 0) {
        if (!help)
            co_return m_output.usage(valueMissing.isEmpty() ? QStringLiteral("no command given")
                                                            : QStringLiteral("%1 needs a value").arg(valueMissing));
        m_out << helpText();
        m_out.flush();
        co_return ExitOk;
    }
    // The full line is kept before the command is taken out, since the verbs get the words as they
    // were typed.
    const QStringList words = arguments;
    const QString command = arguments.takeAt(index);
    const CommandSpec* found = findCommand(command);
    if (!found)
        co_return m_output.usage(QStringLiteral("unknown command %1").arg(command));
    if (command == QStringLiteral("help")) {
        // With the command removed, index points at the word that followed it: "--json help list"
        // has index 1, leaves "--json list", and yields "list".
        QStringList named = arguments.mid(index);
        named.removeIf([](const QString& word) { return word.startsWith(u'-'); });
        CommandRun run{m_env, m_output, {}, {}, words, json};
        // Answered before parse(), so help works even when the server or CA file settings are
        // unusable.
        co_return HelpCommand(run, std::move(named)).print();
    }

    std::variant<ParsedLine, QString> parsed = parse(*found, arguments);
    if (const auto* error = std::get_if<QString>(&parsed))
        co_return m_output.usage(*error);
    ParsedLine& line = std::get<ParsedLine>(parsed);
    // Has to be read before line.arguments is moved into the run.
    const bool passwordStdin = line.arguments.has(QStringLiteral("password-stdin"));
    CommandRun run{m_env, m_output, std::move(line.settings), std::move(line.arguments), words, json, passwordStdin};
    const std::unique_ptr<CliCommand> verb = commandFor(command, run);
    // The session a verb replaces must not live on in an agent that would keep serving its vault.
    if (verb && verb->changesSession() && m_env.agent)
        m_env.agent->stop(run.settings.profile);
    // Checked up front and quickly: without a store the keychain library would wait for tens of seconds.
    if ((!verb || verb->needsSecureStore()) && m_env.secureStoreProblem) {
        if (const std::optional<QString> problem = m_env.secureStoreProblem())
            co_return m_output.noSecureStore(*problem);
    }

    // Remains the result if the command is in the table but commandFor() made no verb for it.
    int status = ExitUsage;
    try {
        if (verb) {
            // An exception thrown inside the coroutine surfaces at the co_await, so creating the
            // task and awaiting it both belong in the try.
            QCoro::Task<int> running = verb->execute();
            status = co_await running;
        }
    } catch (const std::exception& failure) {
        // The engine reports its own failures as values; what reaches here is a host service that failed
        // outside an operation (the secure store while signing out).
        status = m_output.reportError(engine::toKey(engine::EngineError::Internal),
                                      QString::fromLocal8Bit(failure.what()), ExitError);
    }
    // Reached after a caught exception too, so output written before the failure is not lost.
    m_out.flush();
    m_err.flush();
    co_return status;
}

// Returns the refusal as text instead of printing it: run() turns it into a usage error, while
// agentSettings() drops it.
std::variant<CliApp::ParsedLine, QString> CliApp::parse(const CommandSpec& command, const QStringList& arguments) const
{
    QString error;
    // The parser needs to know which options take a value, or it could not tell a value from a
    // positional; the global and the command's own options are merged for that.
    std::optional<CliArguments> parsed =
        CliArguments::parse(arguments, namesOf(globalOptions(), true) + namesOf(command.options, true),
                            namesOf(globalOptions(), false) + namesOf(command.options, false), &error);
    if (!parsed)
        return error;

    const auto fromEnvironment = [this](const QString& name) {
        // The lookup is optional in the environment; without one, every variable counts as unset.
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
    // Same order as for the server, but with no built-in value: without either, the path stays
    // empty.
    if (!caFile) {
        caFile = fromEnvironment(kCaFileVariable);
        caSource = kCaFileVariable;
    }
    // Normalised once, here: every later comparison and record uses this one spelling of the origin.
    const std::optional<QString> server = normalizeServerOrigin(serverText.value_or(m_env.defaultServer));
    if (!server)
        return QStringLiteral("%1 takes an https origin: https://HOST[:PORT]").arg(serverSource);
    // The third field, the certificate text, is empty until the CA file has been read below.
    ParsedLine line{{*server, caFile.value_or(QString()), QByteArray(),
                     parsed->value(QStringLiteral("profile")).value_or(QString())},
                    *parsed};
    CliSettings& settings = line.settings;
    // An empty path means no CA file of the user's own, so nothing is read. Otherwise the file is
    // read now, and an unreadable one stops the command before it starts.
    if (!settings.caFile.isEmpty()) {
        std::variant<QByteArray, CaFileError> pem = readCaFile(settings.caFile);
        if (const auto* refused = std::get_if<CaFileError>(&pem))
            return QStringLiteral("%1 %2: %3").arg(caSource, settings.caFile, refused->reason);
        settings.caPem = std::get<QByteArray>(std::move(pem));
    }
    // An empty name means that no profile was chosen and is let through; a name that is given must
    // match in full, so "a/b" or 33 letters are refused.
    if (!settings.profile.isEmpty() &&
        !QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{1,32}$")).match(settings.profile).hasMatch())
        return QStringLiteral("--profile takes 1 to 32 letters, digits, '-' or '_'");
    return line;
}

// Judges by the command word alone, without parsing. No command, or one that is not listed, gives
// false, so a new command counts as changing the vault until it is added here.
bool CliApp::onlyReadsVault(const QStringList& words)
{
    static const QStringList readers{QStringLiteral("list"), QStringLiteral("show"), QStringLiteral("copy"),
                                     QStringLiteral("totp"), QStringLiteral("status")};
    const qsizetype index = commandIndex(words);
    return index >= 0 && readers.contains(words[index]);
}

// Gives settings only for a line that the agent could run. Lines that run() answers by itself,
// unknown or unserved commands and lines that do not parse give nothing, and no message is
// printed.
std::optional<CliSettings> CliApp::agentSettings(QStringList arguments) const
{
    const qsizetype index = commandIndex(arguments);
    if (index < 0 || arguments.first(index).contains(QStringLiteral("--version")) ||
        arguments.first(index).contains(QStringLiteral("-V")) || arguments.contains(QStringLiteral("--help")) ||
        arguments.contains(QStringLiteral("-h")))
        return std::nullopt;
    bool ok = true;
    // Whether the request was well formed does not matter here: even a wrong one is not for the
    // agent.
    if (documentationRequest(cliProgramDocs(m_env.version), arguments, &ok))
        return std::nullopt;
    const QString command = arguments.takeAt(index);
    const CommandSpec* found = findCommand(command);
    if (!found || !servedByAgent(command))
        return std::nullopt;
    std::variant<ParsedLine, QString> parsed = parse(*found, arguments);
    if (const auto* line = std::get_if<ParsedLine>(&parsed))
        return line->settings;
    return std::nullopt;
}

} // namespace tamrel::cli
