#pragma once

#include "cli/CliEnvironment.h"
#include "crypto/SecretBytes.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace tamrel::cli {

// A command as the agent ran it: what it printed and its exit status.
struct AgentOutcome
{
    int status = 1;
    QString out;
    QString err;
};

// What a foreground command reaches of its profile's agent, the process that keeps the vault unlocked
// between commands: starting and stopping it. (Commands reach it through the tamrel-cli front, which hands
// them over before this program starts.) Blocking calls; main thread.
class AgentLink
{
public:
    virtual ~AgentLink() = default;

    // Why no agent can run for `profile` (no XDG_RUNTIME_DIR, a folder that is not safely ours), or nothing.
    virtual std::optional<QString> problem(const QString& profile) = 0;
    virtual bool isRunning(const QString& profile) = 0;
    // Asks the profile's agent to lock and exit and waits until it has; false when none was running.
    virtual bool stop(const QString& profile) = 0;
    // Starts an agent for `profile` that runs the `unlock` command line `words` with `password` and, when that
    // succeeds, keeps the vault and serves. The unlock's outcome, or why the agent could not start.
    virtual std::variant<AgentOutcome, QString> start(const QStringList& words, const QString& profile,
                                                      crypto::SecretBytes password) = 0;
};

} // namespace tamrel::cli
