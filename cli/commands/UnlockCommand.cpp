/*
 * Starts the profile's agent with the vault open, and is also the code the agent itself runs to
 * open it. In the foreground, execute() checks that no agent runs and that a locked session
 * exists, then reads the password, starts the agent and passes on its output and status. Inside
 * the agent it goes straight to unlockInsideAgent.
 */
#include "cli/AgentLink.h"
#include "cli/commands/Verbs.h"

namespace tamrel::cli {

QCoro::Task<int> UnlockCommand::execute()
{
    if (!arguments().positionals().isEmpty())
        co_return output().usage(QStringLiteral("unlock takes no arguments"));
    // A set keepVault callback marks the agent's own process. This test comes before the agent
    // checks, which would otherwise have the agent look for, or start, another one.
    if (m_run.env.keepVault) {
        QCoro::Task<int> unlocking = unlockInsideAgent();
        co_return co_await unlocking;
    }
    const std::shared_ptr<AgentLink>& agent = m_run.env.agent;
    const QString& profile = m_run.settings.profile;
    if (!agent)
        co_return output().reportError(QStringLiteral("no_agent"), QStringLiteral("this program has no agent"),
                                       ExitError);
    if (const std::optional<QString> problem = agent->problem(profile))
        co_return output().reportError(QStringLiteral("no_agent"), *problem, ExitError);
    if (agent->isRunning(profile)) {
        if (json())
            output().printJson(QJsonObject{{QStringLiteral("agent"), QStringLiteral("already-unlocked")}});
        else
            out() << "Already unlocked: the agent of this profile is running.\n";
        co_return ExitOk;
    }
    // As any command that opens the vault: nobody is asked for the password of a session that is not there.
    {
        // The braces end the probe's life, so this process drops its reference to the engine
        // before it asks for the password and starts the agent.
        QCoro::Task<std::shared_ptr<engine::VaultEngine>> restoring = sessionEngine();
        std::shared_ptr<engine::VaultEngine> probe = co_await restoring;
        if (!probe)
            co_return m_run.status;
        // Only Locked goes on to the password; every other state ends here as signed_out.
        if (probe->status().state != engine::SessionState::Locked) {
            const int status = output().fail(QStringLiteral("signed_out"));
            if (!json())
                err() << "Sign in first: tamrel-cli login EMAIL\n";
            co_return status;
        }
    }
    QCoro::Task<std::optional<crypto::SecretBytes>> reading = readUnlockSecret();
    std::optional<crypto::SecretBytes> password = co_await reading;
    if (!password)
        co_return m_run.status;
    output().showStatusLine(QStringLiteral("Unlocking…"));
    // The password is moved into the call and must not be used afterwards. A QString in the result
    // means there is no outcome to show; an AgentOutcome can still carry a failing status.
    std::variant<AgentOutcome, QString> started = agent->start(m_run.words, profile, std::move(*password));
    output().clearStatusLine();
    if (const auto* failure = std::get_if<QString>(&started))
        co_return output().reportError(QStringLiteral("no_agent"), *failure, ExitError);
    const AgentOutcome& outcome = std::get<AgentOutcome>(started);
    // The agent's own words, in this process's streams: the same as a command that unlocks itself.
    out() << outcome.out;
    err() << outcome.err;
    co_return outcome.status;
}

QCoro::Task<int> UnlockCommand::unlockInsideAgent()
{
    // The foreground command that started the agent handed over the password.
    QCoro::Task<std::shared_ptr<engine::VaultEngine>> opening = openVault();
    std::shared_ptr<engine::VaultEngine> vault = co_await opening;
    if (!vault)
        co_return m_run.status;
    // The agent takes the vault before success is printed; without this call the opened engine
    // would not outlast the command.
    m_run.env.keepVault(vault, m_run.settings);
    if (json())
        output().printJson(QJsonObject{{QStringLiteral("agent"), QStringLiteral("unlocked")}});
    else
        out() << "Unlocked: commands of this profile use the agent until tamrel-cli lock, 15 minutes without a "
                 "command, sleep or the screen lock.\n";
    co_return ExitOk;
}

} // namespace tamrel::cli
