#pragma once

#include "cli/AgentChannel.h"
#include "cli/AgentLink.h"

namespace tamrel::cli {

// The foreground command's side of the agent: finds it through $XDG_RUNTIME_DIR, starts it as this same
// program (`program`) with kServeAgentArgument, and stops it. Main thread.
class AgentClient : public AgentLink
{
public:
    explicit AgentClient(QString program);

    std::optional<QString> problem(const QString& profile) override;
    bool isRunning(const QString& profile) override;
    bool stop(const QString& profile) override;
    std::variant<AgentOutcome, QString> start(const QStringList& words, const QString& profile,
                                              crypto::SecretBytes password) override;

private:
    // A connection to the profile's agent, or -1.
    int connect(const QString& profile);

    QString m_program;
};

// The hidden first argument that makes this program the agent (runAgent).
inline constexpr char kServeAgentArgument[] = "__serve-agent";

// The variables of the environment a command's words depend on, as the agent must see them.
QJsonObject commandEnvironment();

} // namespace tamrel::cli
