#pragma once

#include "cli/CliOutput.h"
#include "cli/commands/CommandRun.h"

#include "crypto/SecretBytes.h"
#include "engine/VaultEngine.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tamrel::cli {

// One verb of the command line over the steps most verbs share. A step that gives up has printed why and
// left the exit status in the run; the verb answers it. Lives while its `execute` runs, on the main thread.
class CliCommand
{
public:
    explicit CliCommand(CommandRun& run) : m_run(run) {}
    virtual ~CliCommand() = default;
    CliCommand(const CliCommand&) = delete;
    CliCommand& operator=(const CliCommand&) = delete;

    // The exit status.
    virtual QCoro::Task<int> execute() = 0;
    // Whether the verb cannot work without the secure store, which is then checked before it runs.
    virtual bool needsSecureStore() const { return true; }
    // Whether the verb replaces the stored session, so that an agent keeping the old one must stop first.
    virtual bool changesSession() const { return false; }

protected:
    // Makes the engine and restores the stored session; refuses (and prints why) a session kept for another
    // server, whose token must never reach this one.
    QCoro::Task<std::shared_ptr<engine::VaultEngine>> sessionEngine();
    // Makes the engine and unlocks it with the master password (or the PIN with --pin); prints the failure.
    // `password`: the master password (the PIN with --pin) when the verb already read it.
    QCoro::Task<std::shared_ptr<engine::VaultEngine>> openVault(std::optional<crypto::SecretBytes> password = {});
    // Locks the vault a command opened; the agent's stays open for the commands after this one.
    void closeVault(engine::VaultEngine& vault);
    // Opens the vault, reads the item `wanted` names (matchItem) and closes it again; prints the failure when
    // there is none. `updatedAt`, when given, receives the item's time of last change.
    QCoro::Task<std::optional<engine::ItemDetail>> readItem(QString wanted, QString* updatedAt = nullptr);
    // The id of the item `wanted` names in the open vault; prints why there is none (not found, or the
    // candidates of an ambiguous name).
    QCoro::Task<std::optional<QString>> resolveItem(engine::VaultEngine& vault, QString wanted,
                                                    QString* updatedAt = nullptr);
    void rememberDevice(const engine::EngineStatus& status);

    // A secret from the user (`what` names it in errors); on the end of the input or bytes that are not
    // UTF-8 it prints the usage error and gives nothing; so too, as "locked", when the agent's vault locked
    // while the question waited. An empty answer is refused unless `mayBeEmpty`.
    QCoro::Task<std::optional<crypto::SecretBytes>> readSecret(QString prompt, QString what, bool mayBeEmpty = false);
    QCoro::Task<std::optional<QString>> readSecretText(QString prompt, QString what, bool mayBeEmpty = false);
    // The master password, or the PIN with --pin; as readSecret.
    QCoro::Task<std::optional<crypto::SecretBytes>> readUnlockSecret();
    // A visible answer; as readSecret, and nothing as well for an empty answer, with the usage error `missing`.
    QCoro::Task<std::optional<QString>> readAnswer(QString prompt, QString missing);

    // Gives up with `status`, which the verb answers after the step.
    int gaveUp(int status) { return m_run.status = status; }

    qint64 currentTime() const;
    CliOutput& output() { return m_run.output; }
    QTextStream& out() { return *m_run.env.out; }
    QTextStream& err() { return *m_run.env.err; }
    const CliArguments& arguments() const { return m_run.arguments; }
    bool json() const { return m_run.json; }

    CommandRun& m_run;
};

} // namespace tamrel::cli
