#include "cli/AgentMain.h"

#include "cli/AgentChannel.h"
#include "cli/AgentClient.h"
#include "cli/AgentPlace.h"
#include "cli/AgentServer.h"
#include "cli/CliApp.h"
#include "cli/CliHost.h"
#include "cli/DetachFromCaller.h"
#include "host/HostEvents.h"
#include "host/LockMonitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>
#include <QTextStream>

#include <fcntl.h>
#include <unistd.h>

namespace tamrel::cli {
namespace {

Q_LOGGING_CATEGORY(lcAgent, "tamrel.cli.agent")

using namespace std::chrono_literals;

// A person answering a prompt on the other side.
constexpr std::chrono::milliseconds kAnswerTimeout = 10min;

// The output a command has written so far, taken out of its streams so that it reaches the terminal before
// the command's next question.
class CapturedOutput
{
public:
    CapturedOutput() : m_out(&m_outText), m_err(&m_errText) {}

    QTextStream& out() { return m_out; }
    QTextStream& err() { return m_err; }

    QJsonObject take(const QString& type)
    {
        m_out.flush();
        m_err.flush();
        QJsonObject message{
            {QStringLiteral("type"), type}, {QStringLiteral("out"), m_outText}, {QStringLiteral("err"), m_errText}};
        m_outText.clear();
        m_errText.clear();
        m_out.seek(0);
        m_err.seek(0);
        return message;
    }

private:
    QString m_outText;
    QString m_errText;
    QTextStream m_out;
    QTextStream m_err;
};

QStringList wordsOf(const QJsonObject& request)
{
    QStringList words;
    for (const QJsonValue& word : request.value(QStringLiteral("words")).toArray())
        words.append(word.toString());
    return words;
}

std::function<std::optional<QString>(const QString&)> variablesOf(const QJsonObject& request)
{
    return [variables = request.value(QStringLiteral("environment")).toObject()](const QString& name) {
        const QString value = variables.value(name).toString();
        return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    };
}

// The client's answer to a question for input: the typed bytes, or nothing at the end of its input.
std::optional<crypto::SecretBytes> typedAnswer(AgentChannel& channel)
{
    std::optional<crypto::SecretBytes> framed = channel.receiveBytes(kAnswerTimeout);
    if (!framed || framed->isEmpty())
        return std::nullopt;
    return crypto::SecretBytes::copyOf(framed->view().sliced(1));
}

// Everything the agent process holds: the vault `unlock` opened, and what serves it.
class Agent
{
public:
    explicit Agent(QString program) : m_host(program) {}

    // The unlock and, when it succeeded, serving; the exit status once the agent should end at once.
    QCoro::Task<std::optional<int>> start(AgentChannel& foreground);

private:
    QCoro::Task<QJsonObject> serve(QJsonObject request, AgentChannel& channel);
    CliEnvironment commandEnvironment(CapturedOutput& output, AgentChannel& channel, const QJsonObject& request);
    // Stops the agent when its vault is no longer unlocked; whether it did.
    bool stopUnlessUnlocked();

    CliHost m_host;
    std::shared_ptr<engine::VaultEngine> m_vault;
    CliSettings m_settings;
    host::HostEvents m_events;
    std::unique_ptr<host::LockMonitor> m_monitor;
    std::unique_ptr<AgentServer> m_server;
};

CliEnvironment Agent::commandEnvironment(CapturedOutput& output, AgentChannel& channel, const QJsonObject& request)
{
    CliEnvironment environment = m_host.environment(output.out(), output.err());
    environment.environmentVariable = variablesOf(request);
    // This is the agent: nothing is handed on from here.
    environment.agent = nullptr;
    // The status line belongs to the foreground's terminal, which knows how long it waits.
    environment.errIsTerminal = false;
    environment.readSecret = [&output, &channel](const QString& prompt, bool fromStdin) {
        QJsonObject question = output.take(QStringLiteral("ask"));
        question.insert(QStringLiteral("what"), QStringLiteral("secret"));
        question.insert(QStringLiteral("prompt"), prompt);
        question.insert(QStringLiteral("stdin"), fromStdin);
        return channel.send(question) ? typedAnswer(channel) : std::nullopt;
    };
    environment.readLine = [&output, &channel](const QString& prompt) -> std::optional<QByteArray> {
        QJsonObject question = output.take(QStringLiteral("ask"));
        question.insert(QStringLiteral("what"), QStringLiteral("line"));
        question.insert(QStringLiteral("prompt"), prompt);
        const std::optional<crypto::SecretBytes> line = channel.send(question) ? typedAnswer(channel) : std::nullopt;
        if (!line)
            return std::nullopt;
        return line->view().toByteArray();
    };
    // The value goes back to the command's own process, which owns the clipboard as it does without an agent.
    environment.copyToClipboard = [&output, &channel](const QString& text) -> std::optional<QString> {
        QJsonObject question = output.take(QStringLiteral("ask"));
        question.insert(QStringLiteral("what"), QStringLiteral("clipboard"));
        question.insert(QStringLiteral("text"), text);
        const std::optional<QJsonObject> answer =
            channel.send(question) ? channel.receive(kAnswerTimeout) : std::nullopt;
        if (!answer)
            return QStringLiteral("The command line went away.");
        const QJsonValue error = answer->value(QStringLiteral("error"));
        return error.isString() ? std::optional<QString>(error.toString()) : std::nullopt;
    };
    return environment;
}

QCoro::Task<QJsonObject> Agent::serve(QJsonObject request, AgentChannel& channel)
{
    // Another server or other certificates than the vault was opened for: the command runs on its own.
    if (request.value(QStringLiteral("server")).toString() != m_settings.server ||
        QByteArray::fromBase64(request.value(QStringLiteral("caPem")).toString().toLatin1()) != m_settings.caPem)
        co_return QJsonObject{{QStringLiteral("type"), QStringLiteral("declined")}};
    if (!m_vault || m_vault->status().state != QStringLiteral("unlocked"))
        co_return QJsonObject{{QStringLiteral("type"), QStringLiteral("declined")}};

    std::shared_ptr<engine::VaultEngine> vault = m_vault;
    // What other devices changed since: a small delta at most every 30 seconds (the engine spaces them), never
    // the whole vault again. Never slower than a command without the agent, which downloads everything.
    QCoro::Task<engine::EngineResult> syncing = vault->sync();
    co_await syncing;
    if (stopUnlessUnlocked())
        co_return QJsonObject{{QStringLiteral("type"), QStringLiteral("declined")}};

    CapturedOutput output;
    CliEnvironment environment = commandEnvironment(output, channel, request);
    environment.makeEngine = [vault](const CliSettings&) {
        return vault;
    };
    environment.vaultStaysOpen = true;
    environment.inputIsTerminal = request.value(QStringLiteral("inputIsTerminal")).toBool(true);
    // Asked when the agent started; the vault it holds does not need it again.
    environment.secureStoreProblem = nullptr;
    // Paths on the command line (--ca-file) mean what they mean in the command's own folder.
    if (!QDir::setCurrent(request.value(QStringLiteral("folder")).toString()))
        co_return QJsonObject{{QStringLiteral("type"), QStringLiteral("declined")}};
    CliApp app(std::move(environment));
    QCoro::Task<int> running = app.run(wordsOf(request));
    const int status = co_await running;
    // No folder of the caller's is held busy between commands.
    QDir::setCurrent(QStringLiteral("/"));
    QJsonObject reply = output.take(QStringLiteral("done"));
    reply.insert(QStringLiteral("status"), status);
    stopUnlessUnlocked();
    co_return reply;
}

bool Agent::stopUnlessUnlocked()
{
    if (m_vault->status().state == QStringLiteral("unlocked"))
        return false;
    // The session ended or the vault locked under a command (the server signed it out): nothing is left to
    // keep. After this request, which the server is still serving.
    QMetaObject::invokeMethod(
        m_server.get(), [server = m_server.get()] { server->stop(QStringLiteral("locked")); }, Qt::QueuedConnection);
    return true;
}

QCoro::Task<std::optional<int>> Agent::start(AgentChannel& foreground)
{
    const std::optional<QJsonObject> request = foreground.receive(30s);
    std::optional<crypto::SecretBytes> password = foreground.receiveBytes(30s);
    if (!request || !password)
        co_return 1;
    const QString profile = request->value(QStringLiteral("profile")).toString();
    std::variant<AgentPlace, QString> place =
        agentPlace(qEnvironmentVariable("XDG_RUNTIME_DIR"), CliHost::identifierFor(profile));
    const auto failed = [&foreground](const QString& message) {
        foreground.send(
            QJsonObject{{QStringLiteral("type"), QStringLiteral("failed")}, {QStringLiteral("message"), message}});
        return std::optional<int>(1);
    };
    if (const auto* refused = std::get_if<QString>(&place))
        co_return failed(*refused);
    const QString socketPath = std::get<AgentPlace>(place).socket;
    // Bound before unlocking: a second `unlock` at the same time finds this one rather than starting another.
    std::variant<int, QString> listening = listenAt(socketPath);
    if (const auto* refused = std::get_if<QString>(&listening))
        co_return failed(*refused);
    AgentServer::Options options;
    options.user = ::geteuid();
    m_server = std::make_unique<AgentServer>(
        std::get<int>(listening), socketPath,
        [this](QJsonObject next, AgentChannel& channel) { return serve(std::move(next), channel); }, options);

    CapturedOutput output;
    CliEnvironment environment = m_host.environment(output.out(), output.err());
    environment.environmentVariable = variablesOf(*request);
    environment.agent = nullptr;
    environment.errIsTerminal = false;
    // The one password the foreground read, for whichever prompt the unlock makes (master password or PIN).
    auto handedOver = std::make_shared<std::optional<crypto::SecretBytes>>(std::move(password));
    environment.readSecret = [handedOver](const QString&, bool) {
        std::optional<crypto::SecretBytes> once = std::move(*handedOver);
        handedOver->reset();
        return once;
    };
    environment.readLine = [](const QString&) {
        return std::optional<QByteArray>();
    };
    environment.keepVault = [this](std::shared_ptr<engine::VaultEngine> vault, const CliSettings& settings) {
        m_vault = std::move(vault);
        m_settings = settings;
    };
    CliApp app(std::move(environment));
    QCoro::Task<int> unlocking = app.run(wordsOf(*request));
    const int status = co_await unlocking;
    handedOver->reset();
    QJsonObject reply = output.take(QStringLiteral("done"));
    reply.insert(QStringLiteral("status"), status);
    foreground.send(reply);
    if (status != ExitOk || !m_vault) {
        m_server.reset();
        co_return status == ExitOk ? 1 : status;
    }

    m_monitor = std::make_unique<host::LockMonitor>(m_events);
    QObject::connect(&m_events, &host::HostEvents::lock, m_server.get(),
                     [this](const QString& reason) { m_server->stop(reason); });
    QObject::connect(m_server.get(), &AgentServer::stopped, m_server.get(), [this](const QString& reason) {
        qCInfo(lcAgent) << "locking:" << reason;
        // Wiped now, even while a command is still finishing: it finds the vault locked.
        m_vault->lock();
    });
    QObject::connect(m_server.get(), &AgentServer::finished, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    m_monitor->start();
    m_server->start();
    co_return std::nullopt;
}

} // namespace

int runAgent(QCoreApplication& application)
{
    auto foreground = std::make_unique<AgentChannel>(::dup(STDIN_FILENO));
    Agent agent(QCoreApplication::applicationFilePath());
    int exitStatus = 0;
    bool ended = false;
    QCoro::connect(agent.start(*foreground), &application, [&](std::optional<int> status) {
        foreground.reset();
        detachFromCaller();
        if (!status)
            return;
        ended = true;
        exitStatus = *status;
        QMetaObject::invokeMethod(
            &application, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    application.exec();
    return ended ? exitStatus : 0;
}

} // namespace tamrel::cli
