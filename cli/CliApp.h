#pragma once

#include "cli/CliArguments.h"
#include "cli/CliEnvironment.h"
#include "cli/CliErrors.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

namespace tamrel::cli {

// The `tamrel-cli` front end: parses one command line, runs it over a VaultEngine made by the environment
// and answers an exit status. Output goes to the environment's streams. Used from the main thread.
class CliApp
{
public:
    explicit CliApp(CliEnvironment environment);

    // `arguments` without the program name.
    QCoro::Task<int> run(QStringList arguments);

    static QString helpText();

private:
    struct Context
    {
        CliSettings settings;
        CliArguments arguments;
        bool json = false;
        bool passwordStdin = false;
    };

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

    // Makes the engine and unlocks it with the master password (or the PIN with --pin); prints the failure.
    // `password`: the master password (the PIN with --pin) when the command already read it.
    QCoro::Task<std::unique_ptr<engine::VaultEngine>> openVault(const Context& context, int* exitStatus,
                                                                std::optional<QString> password = std::nullopt);
    // Opens the vault, reads one item and locks again; prints the failure and sets `exitStatus` when there is
    // none.
    QCoro::Task<std::optional<engine::ItemDetail>> readItem(const Context& context, const QString& id, int* exitStatus);
    QCoro::Task<int> secondStep(engine::VaultEngine& vault, const Context& context);
    void rememberDevice(const Context& context, const engine::EngineStatus& status);
    std::optional<QString> readSecret(const QString& prompt, const Context& context);

    int fail(const QString& key);
    // When the latest connection failed on the server's certificate: says so and answers ExitCertificate;
    // ExitOk otherwise.
    int certificateFailure();
    int failSection(const QString& key);
    int usage(const QString& message);
    void printJson(const QJsonValue& value);

    CliEnvironment m_env;
    QTextStream& m_out;
    QTextStream& m_err;
};

} // namespace tamrel::cli
