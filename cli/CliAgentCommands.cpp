// `unlock` and `lock`: the agent that keeps the vault open between commands, and handing commands to it.

#include "cli/AgentLink.h"
#include "cli/CliApp.h"
#include "cli/front/FrontFrames.h"

#include <QJsonObject>

namespace tamrel::cli {

// Compares whole words, case included, with the list in FrontFrames.h, so a command is added there
// and not here.
bool CliApp::servedByAgent(const QString& command)
{
    for (const char* served : front::kAgentCommands) {
        if (command == QLatin1String(served))
            return true;
    }
    return false;
}

// The agent holds the vault of the session that these two commands replace or end, so it is
// stopped for them; other commands leave it running. Without agent support there is nothing to do.
void CliApp::stopAgentForSessionChange(const QString& command, const Context& context)
{
    if (m_env.agent && (command == QStringLiteral("login") || command == QStringLiteral("logout")))
        m_env.agent->stop(context.settings.profile);
}

// Commands call this when they are done with the vault. Where each command has its own process the
// vault is locked; in the agent it must stay open, or the next command would need the password
// again.
void CliApp::closeVault(engine::VaultEngine& vault)
{
    if (!m_env.vaultStaysOpen)
        vault.lock();
}

// Runs on both sides: first in the foreground, which checks, asks for the password and starts the
// agent with the same words, then inside the agent, where keepVault is set and the vault is really
// opened.
QCoro::Task<int> CliApp::unlockAgent(Context context)
{
    if (!context.arguments.positionals().isEmpty())
        co_return usage(QStringLiteral("unlock takes no arguments"));
    int exitStatus = ExitOk;
    if (m_env.keepVault) {
        // Inside the agent that the foreground command started; it handed over the password.
        std::shared_ptr<engine::VaultEngine> vault = co_await openVault(context, &exitStatus);
        if (!vault)
            co_return exitStatus;
        // The local pointer ends with this command; the one handed over here lets the vault
        // outlive it.
        m_env.keepVault(vault, context.settings);
        if (context.json)
            printJson(QJsonObject{{QStringLiteral("agent"), QStringLiteral("unlocked")}});
        else
            m_out << "Unlocked: commands of this profile use the agent until tamrel-cli lock, 15 minutes without a "
                     "command, sleep or the screen lock.\n";
        co_return ExitOk;
    }
    const QString& profile = context.settings.profile;
    if (!m_env.agent)
        co_return reportError(QStringLiteral("no_agent"), QStringLiteral("this program has no agent"), ExitError);
    // The checks that need no password come first, so nobody types one for an agent that cannot
    // start or is already running.
    if (const std::optional<QString> problem = m_env.agent->problem(profile))
        co_return reportError(QStringLiteral("no_agent"), *problem, ExitError);
    // A second unlock counts as success, and the running agent is left alone.
    if (m_env.agent->isRunning(profile)) {
        if (context.json)
            printJson(QJsonObject{{QStringLiteral("agent"), QStringLiteral("already-unlocked")}});
        else
            m_out << "Already unlocked: the agent of this profile is running.\n";
        co_return ExitOk;
    }
    // As any command that opens the vault: nobody is asked for the password of a session that is not there.
    {
        // The surrounding block releases the probe before the password is read and the agent opens
        // the same profile.
        std::shared_ptr<engine::VaultEngine> probe = co_await sessionEngine(context, &exitStatus);
        if (!probe)
            co_return exitStatus;
        // Only "locked" means a stored session with a vault to open, so any other state gets the
        // advice to sign in.
        if (probe->status().state != QStringLiteral("locked")) {
            exitStatus = fail(QStringLiteral("signed_out"));
            if (!m_json)
                m_err << "Sign in first: tamrel-cli login EMAIL\n";
            co_return exitStatus;
        }
    }
    QCoro::Task<std::optional<crypto::SecretBytes>> reading = readUnlockSecret(context, &exitStatus);
    std::optional<crypto::SecretBytes> password = co_await reading;
    if (!password)
        co_return exitStatus;
    showStatusLine(QStringLiteral("Unlocking…"));
    // Two kinds of failure come back: a text when no agent could be started, or an outcome with
    // its own status when the agent ran but the command in it failed.
    std::variant<AgentOutcome, QString> started = m_env.agent->start(context.words, profile, std::move(*password));
    clearStatusLine();
    if (const auto* failure = std::get_if<QString>(&started))
        co_return reportError(QStringLiteral("no_agent"), *failure, ExitError);
    const AgentOutcome& outcome = std::get<AgentOutcome>(started);
    // The agent's own words, in this process's streams: the same as a command that unlocks itself.
    m_out << outcome.out;
    m_err << outcome.err;
    co_return outcome.status;
}

// Never opens an engine or asks for anything. Having no agent to stop is also ExitOk, so lock can
// be repeated freely.
int CliApp::lockAgent(const Context& context)
{
    if (!context.arguments.positionals().isEmpty())
        return usage(QStringLiteral("lock takes no arguments"));
    const bool stopped = m_env.agent && m_env.agent->stop(context.settings.profile);
    if (context.json)
        printJson(QJsonObject{{QStringLiteral("agent"), stopped ? QStringLiteral("locked") : QStringLiteral("none")}});
    else if (stopped)
        m_out << "Locked: the agent has stopped.\n";
    else
        m_out << "No agent was running for this profile; nothing to lock.\n";
    return ExitOk;
}

} // namespace tamrel::cli
