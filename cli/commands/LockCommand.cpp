/*
 * Stops the agent of the current profile and reports whether one was stopped; finding none is a
 * success too, so a script can run this without checking first.
 */
#include "cli/AgentLink.h"
#include "cli/commands/Verbs.h"

namespace tamrel::cli {

QCoro::Task<int> LockCommand::execute()
{
    if (!arguments().positionals().isEmpty())
        co_return output().usage(QStringLiteral("lock takes no arguments"));
    // A null agent link counts as no agent.
    const bool stopped = m_run.env.agent && m_run.env.agent->stop(m_run.settings.profile);
    if (json())
        output().printJson(
            QJsonObject{{QStringLiteral("agent"), stopped ? QStringLiteral("locked") : QStringLiteral("none")}});
    else if (stopped)
        out() << "Locked: the agent has stopped.\n";
    else
        out() << "No agent was running for this profile; nothing to lock.\n";
    co_return ExitOk;
}

} // namespace tamrel::cli
