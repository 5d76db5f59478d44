/*
 * Reports the state of the session and whether an agent runs for the profile, as one JSON object
 * or as labelled lines. The engine comes from sessionEngine, and both forms read the same status
 * snapshot and agent word.
 */
#include "cli/AgentLink.h"
#include "cli/TerminalText.h"
#include "cli/commands/Verbs.h"
#include "engine/SessionState.h"

namespace tamrel::cli {

QCoro::Task<int> StatusCommand::execute()
{
    QCoro::Task<std::shared_ptr<engine::VaultEngine>> restoring = sessionEngine();
    std::shared_ptr<engine::VaultEngine> vault = co_await restoring;
    if (!vault)
        co_return m_run.status;
    const engine::EngineStatus status = vault->status();
    const CliEnvironment& env = m_run.env;
    // Inside the agent the vault is the one it holds; outside, a running agent holds it open all the same.
    const bool agentRuns = env.vaultStaysOpen || (env.agent && env.agent->isRunning(m_run.settings.profile));
    const QString agent = agentRuns ? QStringLiteral("running") : QStringLiteral("none");
    if (json()) {
        QJsonObject shown = status.toJson();
        shown.insert(QStringLiteral("agent"), agent);
        output().printJson(shown);
        co_return ExitOk;
    }
    out() << "state: " << engine::toWord(status.state) << '\n';
    if (status.email)
        out() << "email: " << terminalSafe(*status.email) << '\n';
    if (status.deviceId)
        out() << "device: " << terminalSafe(*status.deviceId) << '\n';
    // The pin line appears only in these two states; in any other it is left out rather than shown
    // as off.
    if (status.state == engine::SessionState::Locked || status.state == engine::SessionState::Unlocked)
        out() << "pin: " << (status.pin ? "on" : "off") << '\n';
    out() << "agent: " << agent << '\n';
    co_return ExitOk;
}

} // namespace tamrel::cli
