// Signing in and out, the session state, and the PIN.

#include "cli/CliApp.h"

#include <QRegularExpression>

namespace tamrel::cli {
namespace {

bool looksLikeDeviceId(const QString& id)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return pattern.match(id).hasMatch();
}

} // namespace

QCoro::Task<int> CliApp::login(Context context)
{
    const QString email = context.arguments.positional(0);
    if (email.isEmpty() || context.arguments.positionals().size() > 1)
        co_return usage(QStringLiteral("login takes one e-mail address"));
    const std::optional<QString> password = readSecret(QStringLiteral("Master password: "), context);
    if (!password || password->isEmpty())
        co_return usage(QStringLiteral("no master password given"));

    std::unique_ptr<engine::VaultEngine> vault = m_env.makeEngine(context.settings);
    co_await vault->ready();
    const QString known = m_env.loadDeviceId ? m_env.loadDeviceId(context.settings) : QString();
    const engine::SignInRequest request{email, *password,
                                        looksLikeDeviceId(known) ? std::optional<QString>(known) : std::nullopt,
                                        context.arguments.has(QStringLiteral("replace-device"))};
    engine::EngineResult result = co_await vault->signIn(request);
    if (result.error)
        co_return fail(*result.error);
    if (result.status.state == QStringLiteral("two-factor")) {
        const int second = co_await secondStep(*vault, context);
        if (second != ExitOk)
            co_return second;
    }
    const engine::EngineStatus status = vault->lock();
    rememberDevice(context, status);
    if (context.json)
        printJson(status.toJson());
    else
        m_out << "Signed in as " << email << ".\n";
    co_return ExitOk;
}

QCoro::Task<int> CliApp::secondStep(engine::VaultEngine& vault, const Context& context)
{
    const QStringList methods = vault.status().methods;
    const CliArguments& arguments = context.arguments;
    QString method;
    if (arguments.has(QStringLiteral("totp")))
        method = QStringLiteral("totp");
    else if (arguments.has(QStringLiteral("backup-code")))
        method = QStringLiteral("backup");
    else if (arguments.has(QStringLiteral("email-code")))
        method = QStringLiteral("email");
    else if (arguments.has(QStringLiteral("pin")))
        method = QStringLiteral("pin");
    else if (methods.size() == 1)
        method = methods.first();
    else
        method = m_env.readLine(QStringLiteral("Second step (%1): ").arg(methods.join(u'/'))).value_or(QString());
    if (!methods.contains(method)) {
        m_err << "The server asks for one of: " << methods.join(QStringLiteral(", ")) << '\n';
        co_return usage(QStringLiteral("choose one of the offered second steps"));
    }

    engine::SecondFactorAnswer answer;
    if (method == QStringLiteral("totp")) {
        answer.code = arguments.value(QStringLiteral("totp"));
        if (!answer.code)
            answer.code = m_env.readLine(QStringLiteral("Code from the authenticator app: "));
    } else if (method == QStringLiteral("backup")) {
        answer.backupCode = arguments.value(QStringLiteral("backup-code"));
        if (!answer.backupCode)
            answer.backupCode = m_env.readLine(QStringLiteral("Backup code: "));
    } else if (method == QStringLiteral("email")) {
        const engine::EngineResult sent = co_await vault.sendLoginEmailCode();
        if (sent.error)
            co_return fail(*sent.error);
        answer.emailCode = m_env.readLine(QStringLiteral("Code from the e-mail: "));
    } else {
        answer.pin = readSecret(QStringLiteral("PIN: "), context);
    }
    if (!answer.code && !answer.backupCode && !answer.emailCode && !answer.pin)
        co_return usage(QStringLiteral("no code given"));

    const engine::EngineResult result = co_await vault.secondFactor(answer);
    if (result.error) {
        const int status = fail(*result.error);
        if (result.attemptsLeft)
            m_err << "Attempts left: " << *result.attemptsLeft << '\n';
        co_return status;
    }
    co_return ExitOk;
}

QCoro::Task<int> CliApp::logout(Context context)
{
    std::unique_ptr<engine::VaultEngine> vault = m_env.makeEngine(context.settings);
    co_await vault->ready();
    const engine::EngineStatus status = co_await vault->signOut();
    if (context.json)
        printJson(status.toJson());
    else
        m_out << "Signed out.\n";
    co_return ExitOk;
}

QCoro::Task<int> CliApp::status(Context context)
{
    std::unique_ptr<engine::VaultEngine> vault = m_env.makeEngine(context.settings);
    co_await vault->ready();
    const engine::EngineStatus status = vault->status();
    if (context.json) {
        printJson(status.toJson());
        co_return ExitOk;
    }
    m_out << "state: " << status.state << '\n';
    if (status.email)
        m_out << "email: " << *status.email << '\n';
    if (status.deviceId)
        m_out << "device: " << *status.deviceId << '\n';
    if (status.state == QStringLiteral("locked") || status.state == QStringLiteral("unlocked"))
        m_out << "pin: " << (status.pin ? "on" : "off") << '\n';
    co_return ExitOk;
}

QCoro::Task<int> CliApp::pin(Context context)
{
    const QString action = context.arguments.positional(0);
    if (action != QStringLiteral("setup") && action != QStringLiteral("disable"))
        co_return usage(QStringLiteral("pin takes setup or disable"));
    int exitStatus = ExitOk;
    if (action == QStringLiteral("disable")) {
        std::unique_ptr<engine::VaultEngine> vault = m_env.makeEngine(context.settings);
        co_await vault->ready();
        const engine::EngineResult result = co_await vault->disablePin();
        if (result.error)
            co_return fail(*result.error);
        m_out << "The PIN is off on this device.\n";
        co_return ExitOk;
    }
    // Setting a PIN needs the master password twice over: to open the vault and to prove it to the server.
    const std::optional<QString> password = readSecret(QStringLiteral("Master password: "), context);
    const std::optional<QString> pin = readSecret(QStringLiteral("New PIN (4 digits): "), context);
    if (!password || !pin)
        co_return usage(QStringLiteral("setting a PIN needs the master password and the new PIN"));
    std::unique_ptr<engine::VaultEngine> vault = co_await openVault(context, &exitStatus, password);
    if (!vault)
        co_return exitStatus;
    const engine::EngineResult result = co_await vault->setupPin(*password, *pin);
    vault->lock();
    if (result.error)
        co_return fail(*result.error);
    m_out << "The PIN is on for this device.\n";
    co_return ExitOk;
}

} // namespace tamrel::cli
