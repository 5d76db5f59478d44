#include "cli/CliHost.h"

#include "cli/ClipboardKeeper.h"
#include "engine/ApiClient.h"
#include "host/AppConfig.h"
#include "host/CacheFile.h"
#include "host/HelloCommands.h"
#include "host/HostCommands.h"
#include "host/HostEvents.h"
#include "host/HttpBridge.h"
#include "host/SecureStoreCommands.h"
#include "host/TransportFailure.h"
#include "ui/bridge/HostBridge.h"
#include "ui/bridge/OfflineCopyAdapter.h"
#include "ui/bridge/SecureStoreAdapter.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace tamrel::cli {
namespace {

// The host side of one engine: the same services the desktop application runs, under the CLI's names.
class EngineHost : public QObject
{
public:
    EngineHost(const CliSettings& settings, const QString& identifier)
        : http(settings.server, caPem(settings.caFile)), store(identifier),
          cache(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(identifier)),
          bridge(commands, events, http)
    {
        store.registerCommands(commands);
        cache.registerCommands(commands);
        host::HelloCommands::registerCommands(commands);
    }

    host::HostCommands commands;
    host::HostEvents events;
    host::HttpBridge http;
    host::SecureStoreCommands store;
    host::CacheFile cache;
    ui::HostBridge bridge;

private:
    static QByteArray caPem(const QString& file)
    {
        if (file.isEmpty())
            return host::AppConfig::serverCaPem();
        QFile pem(file);
        return pem.open(QIODevice::ReadOnly) ? pem.readAll() : QByteArray();
    }
};

QTextStream& standardInput()
{
    static QTextStream in(stdin);
    return in;
}

std::optional<QString> nextInputLine()
{
    QString line;
    if (!standardInput().readLineInto(&line))
        return std::nullopt;
    return line;
}

std::optional<QString> promptWithoutEcho(const QString& prompt)
{
    QTextStream err(stderr);
    err << prompt;
    err.flush();
    termios saved{};
    const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::optional<QString> line = nextInputLine();
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        err << '\n';
    }
    return line;
}

QSettings deviceSettings(const CliSettings& settings)
{
    return QSettings(host::AppConfig::identifier(), CliHost::identifierFor(settings.profile));
}

} // namespace

CliHost::CliHost(QString program) : m_program(std::move(program)) {}

QString CliHost::identifierFor(const QString& profile)
{
    QString identifier = host::AppConfig::identifier() + QStringLiteral(".cli");
    if (!profile.isEmpty())
        identifier += u'.' + profile;
    return identifier;
}

CliEnvironment CliHost::environment(QTextStream& out, QTextStream& err)
{
    CliEnvironment environment;
    environment.out = &out;
    environment.err = &err;
    environment.readSecret = [](const QString& prompt, bool fromStdin) -> std::optional<QString> {
        if (fromStdin || !::isatty(STDIN_FILENO))
            return nextInputLine();
        return promptWithoutEcho(prompt);
    };
    environment.readLine = [](const QString& prompt) -> std::optional<QString> {
        if (::isatty(STDIN_FILENO)) {
            QTextStream prompter(stderr);
            prompter << prompt;
        }
        return nextInputLine();
    };
    environment.makeEngine = [this](const CliSettings& settings) {
        return makeEngine(settings);
    };
    environment.loadDeviceId = [](const CliSettings& settings) {
        return deviceSettings(settings).value(QStringLiteral("tamrel.deviceId")).toString();
    };
    environment.saveDeviceId = [](const CliSettings& settings, const QString& deviceId) {
        deviceSettings(settings).setValue(QStringLiteral("tamrel.deviceId"), deviceId);
    };
    environment.copyToClipboard = [this](const QString& text) {
        return spawnClipboardKeeper(m_program, text);
    };
    environment.defaultServer = host::AppConfig::serverOrigin();
    environment.certificateProblem = [failure = m_lastConnectionFailure]() -> std::optional<QString> {
        if (!*failure || !host::isCertificateFailure((*failure)->first))
            return std::nullopt;
        if ((*failure)->first == host::TransportFailure::CertificateUntrusted)
            return (*failure)->second;
        return host::transportFailureText((*failure)->first) + QStringLiteral(" (") + (*failure)->second + u')';
    };
    return environment;
}

std::unique_ptr<engine::VaultEngine> CliHost::makeEngine(const CliSettings& settings)
{
    auto* hostSide = new EngineHost(settings, identifierFor(settings.profile));
    QObject::connect(&hostSide->http, &host::HttpBridge::requestFailed, hostSide,
                     [record = m_lastConnectionFailure](host::TransportFailure failure, const QString& error) {
                         *record = std::pair(failure, error);
                     });
    engine::EngineDependencies dependencies;
    dependencies.api = std::make_shared<engine::ApiClient>(settings.server, hostSide->bridge.hostFetch());
    dependencies.store = std::make_shared<ui::SecureStoreAdapter>(hostSide->bridge);
    // The CLI's copy lives in its own folder and is always kept: there is no settings screen to turn it off.
    dependencies.cache = std::make_shared<ui::OfflineCopyAdapter>(hostSide->bridge, [] { return true; });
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
