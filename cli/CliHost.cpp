#include "cli/CliHost.h"

#include "bridge/HostBridge.h"
#include "bridge/OfflineCopyAdapter.h"
#include "bridge/SecureStoreAdapter.h"
#include "cli/AgentClient.h"
#include "cli/ClipboardKeeper.h"
#include "cli/ProfileIdentifier.h"
#include "cli/plain/TypedInput.h"
#include "engine/ApiClient.h"
#include "host/AppConfig.h"
#include "host/CacheFile.h"
#include "host/HelloCommands.h"
#include "host/HostCommands.h"
#include "host/HostEvents.h"
#include "host/HttpBridge.h"
#include "host/SecureStoreCommands.h"
#include "host/TransportFailure.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tamrel::cli {
namespace {

// The host side of one engine: the same services the desktop application runs, under the CLI's names.
class EngineHost : public QObject
{
public:
    EngineHost(const CliSettings& settings, const QString& identifier)
        // A CA file replaces the system's roots, as --ca-file promises; the built-in one adds to them.
        : http(settings.server, settings.caFile.isEmpty() ? host::AppConfig::serverCaPem() : settings.caPem, nullptr,
               settings.caFile.isEmpty() ? host::HttpBridge::Trust::SystemAndGiven
                                         : host::HttpBridge::Trust::GivenOnly),
          store(identifier),
          cache(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(identifier)),
          bridge(commands, events, http)
    {
        // The bridge was built over this same command registry, so the store and cache commands
        // must be registered before an adapter on the bridge calls them.
        store.registerCommands(commands);
        cache.registerCommands(commands);
        host::HelloCommands::registerCommands(commands);
    }

    host::HostCommands commands;
    host::HostEvents events;
    host::HttpBridge http;
    host::SecureStoreCommands store;
    host::CacheFile cache;
    bridge::HostBridge bridge;
};

// What was typed, in a wiped buffer of the engine's kind.
std::optional<crypto::SecretBytes> secretFrom(const std::optional<plain::TypedBytes>& typed)
{
    // A read that gave nothing stays nullopt, which keeps it apart from an empty line that was
    // really typed.
    if (!typed)
        return std::nullopt;
    return crypto::SecretBytes::copyOf(
        QByteArrayView(reinterpret_cast<const char*>(typed->data()), qsizetype(typed->size())));
}

QSettings deviceSettings(const CliSettings& settings)
{
    return QSettings(host::AppConfig::identifier(), profileIdentifier(settings.profile));
}

// These keys name values already stored on users' machines; after a rename, loadProfile would find
// nothing and return empty strings.
const QString kDeviceId = QStringLiteral("tamrel.deviceId");
const QString kDeviceOrigin = QStringLiteral("tamrel.deviceOrigin");
const QString kSessionOrigin = QStringLiteral("tamrel.sessionOrigin");

// Asks the Secret Service a question every implementation answers, with a short timeout: QtKeychain would
// otherwise wait for tens of seconds on a bus without one before it failed.
std::optional<QString> secretServiceProblem()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QStringLiteral("no D-Bus session bus (as over SSH); run inside a desktop session or dbus-run-session");
    QDBusMessage question = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    question << QStringLiteral("org.freedesktop.Secret.Service") << QStringLiteral("Collections");
    constexpr int timeoutMs = 5000; // time enough for the bus to start a keyring that is installed
    const QDBusMessage answer = bus.call(question, QDBus::Block, timeoutMs);
    if (answer.type() == QDBusMessage::ErrorMessage)
        return QStringLiteral("nothing answers as org.freedesktop.secrets on the session bus (%1)")
            .arg(answer.errorName());

    // The session goes into the default collection. A keyring started by the bus alone has none, and a locked
    // one can be opened only through a prompt, which needs a display: either way the store would fail later
    // with nothing but "Object does not exist".
    const QString headless = QStringLiteral("; outside a desktop, unlock a keyring first: printf '%s\\n' "
                                            "KEYRING-PASSWORD | gnome-keyring-daemon --unlock --components=secrets");
    QDBusMessage alias = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    const QDBusMessage aliasAnswer = bus.call(alias, QDBus::Block, timeoutMs);
    const QString collection = aliasAnswer.type() == QDBusMessage::ReplyMessage && !aliasAnswer.arguments().isEmpty()
                                   ? qvariant_cast<QDBusObjectPath>(aliasAnswer.arguments().first()).path()
                                   : QString();
    if (collection.isEmpty() || collection == QStringLiteral("/"))
        return QStringLiteral("the Secret Service has no default collection (keyring) to keep the session in") +
               headless;
    QDBusMessage locked =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), collection,
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    locked << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusMessage lockedAnswer = bus.call(locked, QDBus::Block, timeoutMs);
    const bool isLocked = lockedAnswer.type() == QDBusMessage::ReplyMessage && !lockedAnswer.arguments().isEmpty() &&
                          qvariant_cast<QDBusVariant>(lockedAnswer.arguments().first()).variant().toBool();
    const bool canPrompt = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (isLocked && !canPrompt)
        return QStringLiteral("the Secret Service's default collection (keyring) is locked, and without a display "
                              "nothing can ask for its password") +
               headless;
    return std::nullopt;
}

} // namespace

CliHost::CliHost(QString program) : m_program(std::move(program)) {}

CliEnvironment CliHost::environment(QTextStream& out, QTextStream& err)
{
    CliEnvironment environment;
    environment.out = &out;
    environment.err = &err;
    // One reader for the command: what a block read past a line is the start of the next.
    auto input = std::make_shared<plain::InputLines>(STDIN_FILENO);
    // A command of its own has nothing else to serve while it waits for its terminal.
    environment.readSecret = [input](const QString& prompt, bool fromStdin) {
        return answeredAtOnce(secretFrom(plain::readSecret(*input, prompt.toStdString(), fromStdin)));
    };
    environment.readLine = [input](const QString& prompt) {
        return answeredAtOnce(secretFrom(plain::readLine(*input, prompt.toStdString())));
    };
    environment.makeEngine = [this](const CliSettings& settings) {
        return makeEngine(settings);
    };
    environment.loadProfile = [](const CliSettings& settings) {
        const QSettings stored = deviceSettings(settings);
        return CliProfileRecord{stored.value(kDeviceId).toString(), stored.value(kDeviceOrigin).toString(),
                                stored.value(kSessionOrigin).toString()};
    };
    environment.saveProfile = [](const CliSettings& settings, const CliProfileRecord& profile) {
        QSettings stored = deviceSettings(settings);
        stored.setValue(kDeviceId, profile.deviceId);
        stored.setValue(kDeviceOrigin, profile.deviceOrigin);
        stored.setValue(kSessionOrigin, profile.sessionOrigin);
        // Written now: the next command may start before this process ends.
        stored.sync();
    };
    environment.secureStoreProblem = secretServiceProblem;
    environment.copyToClipboard = [this](const QString& text) {
        return spawnClipboardKeeper(clipboardKeeperBeside(m_program), text);
    };
    environment.defaultServer = host::AppConfig::serverOrigin();
    environment.certificateProblem = [failure = m_lastConnectionFailure]() -> std::optional<QString> {
        if (!*failure || !host::isCertificateFailure((*failure)->first))
            return std::nullopt;
        if ((*failure)->first == host::TransportFailure::CertificateUntrusted)
            return (*failure)->second;
        return host::transportFailureText((*failure)->first) + QStringLiteral(" (") + (*failure)->second + u')';
    };
    environment.changeOutcomeUnknown = [failure = m_lastConnectionFailure] {
        return *failure && (*failure)->first == host::TransportFailure::OutcomeUnknown;
    };
    // A failure of an earlier command this process served says nothing about the next one.
    m_lastConnectionFailure->reset();
    environment.environmentVariable = [](const QString& name) -> std::optional<QString> {
        const QString value = qEnvironmentVariable(name.toLocal8Bit().constData());
        return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    };
    environment.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    environment.inputIsTerminal = ::isatty(STDIN_FILENO) == 1;
    environment.version = host::AppConfig::version();
    environment.agent = std::make_shared<AgentClient>(m_program);
    return environment;
}

std::shared_ptr<engine::VaultEngine> CliHost::makeEngine(const CliSettings& settings)
{
    auto* hostSide = new EngineHost(settings, profileIdentifier(settings.profile));
    QObject::connect(&hostSide->http, &host::HttpBridge::requestFailed, hostSide,
                     [record = m_lastConnectionFailure](host::TransportFailure failure, const QString& error) {
                         *record = std::pair(failure, error);
                     });
    engine::EngineDependencies dependencies;
    dependencies.api = std::make_shared<engine::ApiClient>(settings.server, hostSide->bridge.hostFetch());
    dependencies.store = std::make_shared<bridge::SecureStoreAdapter>(hostSide->bridge);
    // The CLI's copy lives in its own folder and is always kept: there is no settings screen to turn it off.
    dependencies.cache = std::make_shared<bridge::OfflineCopyAdapter>(hostSide->bridge, [] { return true; });
    dependencies.apiOrigin = settings.server;
    dependencies.deviceName = [] {
        return QStringLiteral(u"Tamrel CLI \u2014 Linux");
    };
    auto vault = std::make_unique<engine::VaultEngine>(std::move(dependencies));
    // The engine owns its host side, which must outlive the adapters the engine holds.
    hostSide->setParent(vault.get());
    return vault;
}

} // namespace tamrel::cli
