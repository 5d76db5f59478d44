#pragma once

#include "cli/AgentChannel.h"
#include "cli/AgentLink.h"

namespace tamrel::cli {

// The foreground command's side of the agent: finds it through $XDG_RUNTIME_DIR, relays its questions to
// this process's terminal and clipboard, and starts it as this same program (`program`) with
// kServeAgentArgument. Main thread.
class AgentClient : public AgentLink
{
public:
    // `local`: this process's streams, input and clipboard (the real ones), which the agent's questions use.
    AgentClient(QString program, CliEnvironment local);

    std::optional<int> run(const QStringList& words, const CliSettings& settings) override;
    std::optional<QString> problem(const QString& profile) override;
    bool isRunning(const QString& profile) override;
    bool stop(const QString& profile) override;
    std::variant<AgentOutcome, QString> start(const QStringList& words, const QString& profile,
                                              crypto::SecretBytes password) override;

private:
    // A connection to the profile's agent, or -1.
    int connect(const QString& profile);
    // Prints the output a message carries.
    void print(const QJsonObject& message);
    // The answer to one of the agent's questions; false when it could not be sent.
    bool answer(AgentChannel& channel, const QJsonObject& question);

    QString m_program;
    CliEnvironment m_local;
};

// The hidden first argument that makes this program the agent (runAgent).
inline constexpr char kServeAgentArgument[] = "__serve-agent";

// The variables of the environment a command's words depend on, as the agent must see them.
QJsonObject commandEnvironment();

} // namespace tamrel::cli
