#include "cli/AgentMain.h"

#include "cli/AgentChannel.h"
#include "cli/AgentClient.h"
#include "cli/AgentClipboard.h"
#include "cli/AgentConnection.h"
#include "cli/AgentPlace.h"
#include "cli/AgentServer.h"
#include "cli/CapturedOutput.h"
#include "cli/CliApp.h"
#include "cli/CliHost.h"
#include "cli/DetachFromCaller.h"
#include "cli/ProfileIdentifier.h"
#include "cli/front/FrontFrames.h"
#include "crypto/Encoding.h"
#include "engine/VaultEngine.h"
#include "host/HostEvents.h"
#include "host/LockMonitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QTextStream>

#include <deque>
#include <utility>

#include <qcoro/qcorofuture.h>

#include <fcntl.h>
#include <unistd.h>

namespace tamrel::cli {
namespace {

Q_LOGGING_CATEGORY(lcAgent, "tamrel.cli.agent")

using namespace std::chrono_literals;

// A person answering a prompt on the other side.
constexpr std::chrono::milliseconds kAnswerTimeout = 10min;

// A frame for the front: its kind, then `bytes`.
QByteArray frame(char kind, QByteArrayView bytes = {})
{
    QByteArray framed;
    framed.reserve(bytes.size() + 1);
    framed.append(kind);
    framed.append(bytes);
    return framed;
}

// A command line as the tamrel-cli front hands it over.
struct FrontRequest
{
    QStringList words;
    QHash<QString, QString> variables; // those of front::kForwardedVariables that are set
    QString folder;
    bool inputIsTerminal = true;

    // Nothing when a word is not UTF-8 (the full program explains that) or the request is malformed.
    static std::optional<FrontRequest> decode(const QJsonObject& request)
    {
        const auto decoded = [](const QJsonValue& value) -> std::optional<QString> {
            const QByteArray bytes = QByteArray::fromBase64(value.toString().toLatin1());
            if (!value.isString() || !crypto::isWellFormedUtf8(bytes))
                return std::nullopt;
            return QString::fromUtf8(bytes);
        };
        FrontRequest front;
        for (const QJsonValue& word : request.value(QStringLiteral("words")).toArray()) {
            const std::optional<QString> text = decoded(word);
            if (!text)
                return std::nullopt;
            front.words.append(*text);
        }
        const QJsonObject variables = request.value(QStringLiteral("environment")).toObject();
        for (const char* name : front::kForwardedVariables) {
            const QString key = QLatin1String(name);
            if (!variables.contains(key))
                continue;
            const std::optional<QString> value = decoded(variables.value(key));
            if (!value)
                return std::nullopt;
            front.variables.insert(key, *value);
        }
        const std::optional<QString> folder = decoded(request.value(QStringLiteral("folder")));
        if (!folder)
            return std::nullopt;
        front.folder = *folder;
        front.inputIsTerminal = request.value(QStringLiteral("inputIsTerminal")).toBool(true);
        return front;
    }

    DisplayVariables display() const
    {
        return displayVariablesFrom([this](const QString& name) { return variables.value(name); });
    }
};

// The process stays in `folder` for as long as this lives, and in "/" otherwise.
class InFolder
{
public:
    explicit InFolder(const QString& folder) : m_entered(QDir::setCurrent(folder)) {}
    ~InFolder() { QDir::setCurrent(QStringLiteral("/")); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

    bool entered() const { return m_entered; }

private:
    bool m_entered;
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

// Asks the client `question` (after what the command wrote so far) and waits for its answer without holding
// up the other clients: the typed bytes, nothing at the end of its input, or `locked` once the agent locks.
QCoro::Task<TypedAnswer> askClient(CapturedOutput& output, AgentConnection& client, QByteArray question)
{
    if (!output.sendTo(client.channel()) || !client.channel().sendBytes(question))
        co_return TypedAnswer{};
    QCoro::Task<AgentConnection::Received> receiving = client.receive(kAnswerTimeout);
    AgentConnection::Received received = co_await receiving;
    if (received.interrupted)
        co_return TypedAnswer{std::nullopt, true};
    if (!received.frame || received.frame->isEmpty())
        co_return TypedAnswer{};
    co_return TypedAnswer{crypto::SecretBytes::copyOf(received.frame->view().sliced(1)), false};
}

// Everything the agent process holds: the vault `unlock` opened, and what serves it.
class Agent
{
public:
    explicit Agent(QString program) : m_host(program), m_clipboard(clipboardKeeperBeside(program)) {}

    // The unlock and, when it succeeded, serving; the exit status once the agent should end at once.
    QCoro::Task<std::optional<int>> start(AgentChannel& foreground);

private:
    QCoro::Task<QByteArray> serve(QJsonObject request, AgentConnection& client);
    // Commands that change the vault run one after another, in the order they came; readers never wait.
    QCoro::Task<> takeWritersTurn();
    void passWritersTurn();
    CliEnvironment commandEnvironment(CapturedOutput& output, AgentConnection& client, const FrontRequest& front);
    // Stops the agent when its vault is no longer unlocked; whether it did.
    bool stopUnlessUnlocked();

    CliHost m_host;
    std::shared_ptr<engine::VaultEngine> m_vault;
    CliSettings m_settings;
    host::HostEvents m_events;
    std::unique_ptr<host::LockMonitor> m_monitor;
    std::unique_ptr<AgentServer> m_server;
    AgentClipboard m_clipboard;
    bool m_writing = false;
    std::deque<QPromise<void>> m_writersWaiting;
};

QCoro::Task<> Agent::takeWritersTurn()
{
    if (!m_writing) {
        m_writing = true;
        co_return;
    }
    m_writersWaiting.emplace_back();
    m_writersWaiting.back().start();
    const QFuture<void> turn = m_writersWaiting.back().future();
    co_await turn;
}

void Agent::passWritersTurn()
{
    if (m_writersWaiting.empty()) {
        m_writing = false;
        return;
    }
    QPromise<void> next = std::move(m_writersWaiting.front());
    m_writersWaiting.pop_front();
    next.finish();
}

CliEnvironment Agent::commandEnvironment(CapturedOutput& output, AgentConnection& client, const FrontRequest& front)
{
    CliEnvironment environment = m_host.environment(output.out(), output.err());
    environment.environmentVariable = [variables = front.variables](const QString& name) -> std::optional<QString> {
        const QString value = variables.value(name);
        return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    };
    // This is the agent: nothing is handed on from here.
    environment.agent = nullptr;
    // The status line belongs to the front's terminal, which knows how long it waits.
    environment.errIsTerminal = false;
    environment.inputIsTerminal = front.inputIsTerminal;
    // What was written before a question reaches the terminal before it.
    environment.readSecret = [&output, &client](const QString& prompt, bool fromStdin) {
        return askClient(
            output, client,
            frame(front::kAskSecretFrame, (fromStdin ? QByteArray("1") : QByteArray("0")) + prompt.toUtf8()));
    };
    environment.readLine = [&output, &client](const QString& prompt) {
        return askClient(output, client, frame(front::kAskLineFrame, prompt.toUtf8()));
    };
    // The clipboard of the command's own display, as without an agent.
    environment.copyToClipboard = [this, display = front.display()](const QString& text) {
        return m_clipboard.copy(text, display);
    };
    return environment;
}

QCoro::Task<QByteArray> Agent::serve(QJsonObject request, AgentConnection& client)
{
    const QByteArray declined = frame(front::kDeclinedFrame);
    const std::optional<FrontRequest> front = FrontRequest::decode(request);
    if (!front || !m_vault || m_vault->status().state != engine::SessionState::Unlocked)
        co_return declined;
    CapturedOutput output;
    CliEnvironment environment = commandEnvironment(output, client, *front);
    std::optional<CliSettings> settings;
    {
        // Paths on the command line (--ca-file) mean what they mean in the command's own folder. That folder
        // is the whole process's, and commands run side by side: it is entered only while a command line is
        // read, which never waits, and no folder of the caller's is held busy between commands.
        const InFolder folder(front->folder);
        if (!folder.entered())
            co_return declined;
        settings = CliApp(environment).agentSettings(front->words);
    }
    // Another command, server, certificate or profile than the vault was opened for: the command runs on its own.
    if (!settings || settings->server != m_settings.server || settings->caPem != m_settings.caPem ||
        settings->profile != m_settings.profile)
        co_return declined;

    const bool writer = !CliApp::onlyReadsVault(front->words);
    if (writer) {
        QCoro::Task<> waiting = takeWritersTurn();
        co_await waiting;
    }
    const auto passTurn = qScopeGuard([this, writer] {
        if (writer)
            passWritersTurn();
    });
    if (stopUnlessUnlocked())
        co_return declined;

    std::shared_ptr<engine::VaultEngine> vault = m_vault;
    // What other devices changed since: a small delta at most every 30 seconds (the engine spaces them), never
    // the whole vault again. Never slower than a command without the agent, which downloads everything.
    QCoro::Task<engine::EngineResult> syncing = vault->sync();
    co_await syncing;
    if (stopUnlessUnlocked())
        co_return declined;

    environment.makeEngine = [vault](const CliSettings&) {
        return vault;
    };
    environment.vaultStaysOpen = true;
    // Asked when the agent started; the vault it holds does not need it again.
    environment.secureStoreProblem = nullptr;
    CliApp app(std::move(environment));
    std::optional<QCoro::Task<int>> running;
    {
        // The command reads its command line again before it first waits.
        const InFolder folder(front->folder);
        if (!folder.entered())
            co_return declined;
        // Served here from now on: what the command writes may reach the front while it runs.
        output.streamTo(client.channel());
        running.emplace(app.run(front->words));
    }
    const int status = co_await *running;
    output.sendTo(client.channel());
    stopUnlessUnlocked();
    co_return frame(front::kDoneFrame, QByteArray::number(status));
}

bool Agent::stopUnlessUnlocked()
{
    if (m_vault->status().state == engine::SessionState::Unlocked)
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
        agentPlace(qEnvironmentVariable("XDG_RUNTIME_DIR"), profileIdentifier(profile));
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
        [this](QJsonObject next, AgentConnection& client) { return serve(std::move(next), client); }, options);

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
        return answeredAtOnce(std::move(once));
    };
    environment.readLine = [](const QString&) {
        return answeredAtOnce(std::nullopt);
    };
    environment.keepVault = [this](std::shared_ptr<engine::VaultEngine> vault, const CliSettings& settings) {
        m_vault = std::move(vault);
        m_settings = settings;
    };
    CliApp app(std::move(environment));
    QCoro::Task<int> unlocking = app.run(wordsOf(*request));
    const int status = co_await unlocking;
    handedOver->reset();
    if (status == ExitOk && m_vault) {
        // Built here, while the person waits for the unlock anyway: the summaries (and their search text)
        // serve every later command, and the first one should be no slower than the next.
        QCoro::Task<QList<engine::ItemSummary>> warming = m_vault->items();
        co_await warming;
    }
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
