#pragma once

#include "cli/CliArguments.h"
#include "cli/CliEnvironment.h"
#include "cli/CliErrors.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <variant>

namespace tamrel::cli {

struct CommandSpec;

// The `tamrel-cli` front end: parses one command line, runs it over a VaultEngine made by the environment
// and answers an exit status. Output goes to the environment's streams. Used from the main thread.
class CliApp
{
public:
    explicit CliApp(CliEnvironment environment);

    // `arguments` without the program name.
    QCoro::Task<int> run(QStringList arguments);
    // The same for the program's raw arguments, which must be UTF-8: anything else is refused, never
    // guessed at, so that no two different inputs become the same text.
    QCoro::Task<int> run(QList<QByteArray> rawArguments);
    // Inside the agent: where the command line `arguments` would run (server, certificates, profile) when it
    // names a command the agent serves and parses without error; nothing for every other command line, which
    // then runs as a program of its own. Prints nothing.
    std::optional<CliSettings> agentSettings(QStringList arguments) const;
    // The commands that need an open vault, which an agent keeping one unlocked serves.
    static bool servedByAgent(const QString& command);
    // Whether the command line `words` only reads the vault (list, show, copy, totp, status).
    static bool onlyReadsVault(const QStringList& words);

    static QString helpText();

private:
    // `help [COMMAND]`: the whole help, or one command's.
    int helpCommand(const QStringList& arguments);

private:
    struct Context
    {
        CliSettings settings;
        CliArguments arguments;
        bool json = false;
        bool passwordStdin = false;
        QStringList words; // the whole command line, for the agent to run it again
    };

    QCoro::Task<int> runCommand(QString command, Context context);
    QCoro::Task<int> login(Context context);
    QCoro::Task<int> logout(Context context);
    QCoro::Task<int> status(Context context);
    QCoro::Task<int> pin(Context context);
    QCoro::Task<int> list(Context context);
    QCoro::Task<int> show(Context context);
    QCoro::Task<int> copy(Context context);
    QCoro::Task<int> add(Context context);
    QCoro::Task<int> edit(Context context);
    QCoro::Task<int> remove(Context context);
    QCoro::Task<int> writeItem(Context context, std::optional<QString> id);
    QCoro::Task<int> sections(Context context);
    int generate(const Context& context);
    QCoro::Task<int> totp(Context context);
    QCoro::Task<int> autoSave(Context context);
    QCoro::Task<int> unlockAgent(Context context);
    int lockAgent(const Context& context);
    // Runs the command in the profile's agent when one serves it (its exit status), else nothing.
    // login and logout stop the profile's agent first: it would keep the vault of the session they replace.
    void stopAgentForSessionChange(const QString& command, const Context& context);
    // The context of `command` with its `arguments` (the command line without the command word) and the whole
    // command line `words`; or the usage error.
    std::variant<Context, QString> contextFor(const CommandSpec& command, QStringList arguments,
                                              const QStringList& words) const;
    // Locks the vault a command opened; the agent's stays open for the commands after this one.
    void closeVault(engine::VaultEngine& vault);

    // Makes the engine and unlocks it with the master password (or the PIN with --pin); prints the failure.
    // `password`: the master password (the PIN with --pin) when the command already read it.
    QCoro::Task<std::shared_ptr<engine::VaultEngine>> openVault(const Context& context, int* exitStatus,
                                                                std::optional<crypto::SecretBytes> password = {});
    // Opens the vault, reads the item `wanted` names (matchItem) and closes it again; prints the failure and sets
    // `exitStatus` when there is none.
    // `updatedAt`, when given, receives the item's time of last change.
    QCoro::Task<std::optional<engine::ItemDetail>> readItem(const Context& context, const QString& wanted,
                                                            int* exitStatus, QString* updatedAt = nullptr);
    // The id of the item `wanted` names in the open vault; prints why there is none (not found, or the
    // candidates of an ambiguous name) and sets `exitStatus`.
    QCoro::Task<std::optional<QString>> resolveItem(engine::VaultEngine& vault, const QString& wanted, int* exitStatus,
                                                    QString* updatedAt = nullptr);
    QCoro::Task<int> secondStep(engine::VaultEngine& vault, const Context& context);
    // Makes the engine and restores the stored session; refuses (and prints why) a session kept for another
    // server, whose token must never reach this one.
    QCoro::Task<std::shared_ptr<engine::VaultEngine>> sessionEngine(const Context& context, int* exitStatus);
    void rememberDevice(const Context& context, const engine::EngineStatus& status);

    // A secret from the user (`what` names it in errors); on the end of the input or bytes that are not
    // UTF-8 it prints the usage error, sets `exitStatus` and gives nothing; so too, as "locked", when the
    // agent's vault locked while the question waited.
    QCoro::Task<std::optional<crypto::SecretBytes>> readSecret(QString prompt, QString what, const Context& context,
                                                               int* exitStatus);
    QCoro::Task<std::optional<QString>> readSecretText(QString prompt, QString what, const Context& context,
                                                       int* exitStatus);
    // The master password, or the PIN with --pin; as readSecret.
    QCoro::Task<std::optional<crypto::SecretBytes>> readUnlockSecret(const Context& context, int* exitStatus);
    // A visible answer; as readSecret, and nothing as well for an empty answer, with the usage error `missing`.
    QCoro::Task<std::optional<QString>> readAnswer(QString prompt, int* exitStatus, QString missing);

    // Each failure, printed as KEY: TEXT on standard error, or with --json as {"error": {"key", "message",
    // and `details`}} on standard output; answers `status`.
    int reportError(const QString& key, const QString& message, int status, const QJsonObject& details = {});
    int fail(const QString& key, const QJsonObject& details = {});
    // When the latest connection failed on the server's certificate: says so and answers ExitCertificate;
    // ExitOk otherwise.
    int certificateFailure();
    int failSection(const QString& key);
    // "signed_out" for a profile that holds no session: there is nothing that ended.
    int notSignedIn();
    // A section the user named that no section has as its id or name.
    int noSuchSection(const QString& wanted);
    int usage(const QString& message);
    // A value the command line or standard input gave that no request could accept.
    int invalidInput(const QString& message);
    // --print-completion SHELL and --print-man, hidden: their exit status when asked for, else nothing.
    std::optional<int> printDocumentation(const QStringList& arguments);
    int noSecureStore(const QString& reason);
    void printJson(const QJsonValue& value);
    // One passing line on standard error while a key derivation runs, when it is a terminal; erased after.
    void showStatusLine(const QString& text);
    void clearStatusLine();
    qint64 currentTime() const { return m_env.now ? m_env.now() : QDateTime::currentSecsSinceEpoch(); }

    CliEnvironment m_env;
    bool m_json = false;
    bool m_statusLine = false;
    QTextStream& m_out;
    QTextStream& m_err;
};

} // namespace tamrel::cli
