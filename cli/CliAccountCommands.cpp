// Signing in and out, the session state, and the PIN.

#include "cli/AgentLink.h"
#include "cli/CliApp.h"
#include "cli/InputChecks.h"
#include "cli/TerminalText.h"

#include <QHash>
#include <QRegularExpression>

namespace tamrel::cli {
namespace {

// The option of `login` that answers each second step the server may ask for.
QString secondStepOption(const QString& method)
{
    // Built on the first call and shared by later ones. Only totp and backup carry their answer on
    // the command line; email and pin are bare flags, and secondStep() prompts for what they need.
    static const QHash<QString, QString> options{{QStringLiteral("totp"), QStringLiteral("--totp CODE")},
                                                 {QStringLiteral("backup"), QStringLiteral("--backup-code CODE")},
                                                 {QStringLiteral("email"), QStringLiteral("--email-code")},
                                                 {QStringLiteral("pin"), QStringLiteral("--pin")}};
    // A method without an entry stands for itself, so the hint still names what the server
    // offered.
    return options.value(method, method);
}

// Keeps the order the server gave: totp followed by email becomes "--totp CODE, --email-code".
QString secondStepOptions(const QStringList& methods)
{
    QStringList options;
    for (const QString& method : methods)
        options.append(secondStepOption(method));
    return options.join(QStringLiteral(", "));
}

// Accepts 36 characters in groups of 8-4-4-4-12 hex digits, in either case. An empty id fails too,
// which is how login() ends up sending no device id for a new profile or another server.
bool looksLikeDeviceId(const QString& id)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return pattern.match(id).hasMatch();
}

} // namespace

// Runs the whole sign-in on one engine: password, first step, second step if the server wants one.
// The vault ends locked, and the profile record names its server again only once a session exists.
QCoro::Task<int> CliApp::login(Context context)
{
    const QString email = context.arguments.positional(0);
    if (email.isEmpty() || context.arguments.positionals().size() > 1)
        co_return usage(QStringLiteral("login takes one e-mail address"));
    // The reading helpers return nothing when there is no answer and leave the status to exit with
    // here, so callers pass it on without printing a second message.
    int exitStatus = ExitOk;
    QCoro::Task<std::optional<crypto::SecretBytes>> reading =
        readSecret(QStringLiteral("Master password: "), QStringLiteral("master password"), context, &exitStatus);
    std::optional<crypto::SecretBytes> password = co_await reading;
    if (!password)
        co_return exitStatus;
    // An empty password is a separate case from a missing one: the read succeeded, so exitStatus
    // holds no error and the message has to come from here.
    if (password->isEmpty())
        co_return usage(QStringLiteral("no master password given"));

    std::shared_ptr<engine::VaultEngine> vault = m_env.makeEngine(context.settings);
    co_await vault->ready();
    CliProfileRecord profile = m_env.loadProfile(context.settings);
    // A device id is the server's own name for this profile: it goes back only to the server that gave it.
    const QString known = profile.deviceOrigin == context.settings.server ? profile.deviceId : QString();
    // Signing in replaces any stored session, whatever its server: until the new one is complete the record
    // names no server, so an interrupted sign-in never leaves a token labelled with the wrong one.
    profile.sessionOrigin.clear();
    // Must be stored before signIn() starts, since an interruption would otherwise leave the old
    // origin in the saved record. deviceId and deviceOrigin stay as they were, so a failed attempt
    // can still offer the same id to the same server next time.
    m_env.saveProfile(context.settings, profile);
    // The password moves into the engine, which wipes it once the keys are derived: nothing of it is left
    // here while a second step waits for the user.
    engine::SignInRequest request{email, engine::MasterPassword(std::move(*password)),
                                  looksLikeDeviceId(known) ? std::optional<QString>(known) : std::nullopt,
                                  context.arguments.has(QStringLiteral("replace-device"))};
    // Moving from the optional's content leaves the optional itself engaged; the reset drops the
    // emptied object as well.
    password.reset();
    showStatusLine(QStringLiteral("Unlocking…"));
    QCoro::Task<engine::EngineResult> signing = vault->signIn(std::move(request));
    engine::EngineResult result = co_await signing;
    // Cleared before the result is looked at, so that neither an error nor the prompt of the
    // second step is written onto the status line.
    clearStatusLine();
    if (result.error) {
        // A session the engine kept (a vault still to be set up) is named with its server like any other, so
        // that the commands after this one can use it.
        if (result.status.state != QStringLiteral("signed-out"))
            rememberDevice(context, result.status);
        co_return fail(*result.error);
    }
    // No error and yet not done: the engine is holding a half-finished sign-in. The second step
    // has to go to this same engine, as a new one would know nothing of it.
    if (result.status.state == QStringLiteral("two-factor")) {
        const int second = co_await secondStep(*vault, context);
        // secondStep() has already reported its failure. What is left is to record a session the
        // engine may have kept; "signed-out" and "two-factor" both mean there is none yet, so the
        // record then stays without a server.
        if (second != ExitOk) {
            if (const engine::EngineStatus now = vault->status();
                now.state != QStringLiteral("signed-out") && now.state != QStringLiteral("two-factor"))
                rememberDevice(context, now);
            co_return second;
        }
    }
    // Locks directly rather than through closeVault(), so signing in leaves no open vault even
    // where vaultStaysOpen is set. The status it returns is the one both recorded and printed.
    const engine::EngineStatus status = vault->lock();
    rememberDevice(context, status);
    if (context.json)
        printJson(status.toJson());
    else
        m_out << "Signed in as " << terminalSafe(email) << ".\n";
    co_return ExitOk;
}

// Picks a method, collects its answer and hands it to the engine. ExitOk means the engine accepted
// it; with another status the failure has already been reported and login() only passes it on.
QCoro::Task<int> CliApp::secondStep(engine::VaultEngine& vault, const Context& context)
{
    const QStringList methods = vault.status().methods;
    int exitStatus = ExitOk;
    const CliArguments& arguments = context.arguments;
    QString method;
    // The first option found wins, in this order: with both --pin and --totp 123456 the method is
    // totp. Without an option a sole offered method is taken unasked, and the user is asked only
    // when there is a real choice.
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
    else {
        // The second text is for when no question can be answered: it names the offered methods
        // and the options that would have avoided the question.
        QCoro::Task<std::optional<QString>> asking =
            readAnswer(QStringLiteral("Second step (%1): ").arg(methods.join(u'/')), &exitStatus,
                       QStringLiteral("the account asks for a second step (%1); answer it with %2")
                           .arg(methods.join(QStringLiteral(", ")), secondStepOptions(methods)));
        const std::optional<QString> chosen = co_await asking;
        if (!chosen)
            co_return exitStatus;
        method = *chosen;
    }
    // Applies to a method chosen by option as much as to a typed one. The comparison is exact, so
    // "TOTP" does not match an offered "totp".
    if (!methods.contains(method)) {
        m_err << "The server asks for one of: " << methods.join(QStringLiteral(", ")) << '\n';
        co_return usage(QStringLiteral("choose one of the offered second steps"));
    }

    // One field at most is filled below, and the field, not the method's name, tells the engine
    // what kind of answer it gets.
    engine::SecondFactorAnswer answer;
    if (method == QStringLiteral("totp")) {
        answer.code = arguments.value(QStringLiteral("totp"));
        // Empty when the method was typed at the prompt or was the only one offered; the code is
        // then asked for. With --totp 123456 there is no prompt.
        if (!answer.code) {
            QCoro::Task<std::optional<QString>> asking =
                readAnswer(QStringLiteral("Code from the authenticator app: "), &exitStatus,
                           QStringLiteral("no code from the authenticator app given: use --totp CODE"));
            answer.code = co_await asking;
        }
    } else if (method == QStringLiteral("backup")) {
        answer.backupCode = arguments.value(QStringLiteral("backup-code"));
        // As for the authenticator code, but kept in its own field: a backup code put in
        // answer.code would be taken for the other kind.
        if (!answer.backupCode) {
            QCoro::Task<std::optional<QString>> asking =
                readAnswer(QStringLiteral("Backup code: "), &exitStatus,
                           QStringLiteral("no backup code given: use --backup-code CODE"));
            answer.backupCode = co_await asking;
        }
    } else if (method == QStringLiteral("email")) {
        // The mail has to be requested before the prompt, or the user would wait for a code nobody
        // sent. If sending fails the command ends here without asking.
        const engine::EngineResult sent = co_await vault.sendLoginEmailCode();
        if (sent.error)
            co_return fail(*sent.error);
        QCoro::Task<std::optional<QString>> asking =
            readAnswer(QStringLiteral("Code from the e-mail: "), &exitStatus,
                       QStringLiteral("no code from the e-mail given: type it, or give it on the next line of "
                                      "standard input"));
        answer.emailCode = co_await asking;
    } else {
        QCoro::Task<std::optional<QString>> asking =
            readSecretText(QStringLiteral("PIN: "), QStringLiteral("PIN"), context, &exitStatus);
        answer.pin = co_await asking;
    }
    // One check for all the branches: with no field set the read came back empty-handed, and
    // exitStatus already says why. Without it an empty answer would go to the engine.
    if (!answer.code && !answer.backupCode && !answer.emailCode && !answer.pin)
        co_return exitStatus;

    const engine::EngineResult result = co_await vault.secondFactor(answer);
    if (result.error) {
        QJsonObject details;
        // Added only when the engine reports a number, so a missing attemptsLeft means unknown and
        // not zero.
        if (result.attemptsLeft)
            details.insert(QStringLiteral("attemptsLeft"), *result.attemptsLeft);
        co_return fail(*result.error, details);
    }
    co_return ExitOk;
}

// Needs the session only, so no master password is asked for.
QCoro::Task<int> CliApp::logout(Context context)
{
    int exitStatus = ExitOk;
    std::shared_ptr<engine::VaultEngine> vault = co_await sessionEngine(context, &exitStatus);
    if (!vault)
        co_return exitStatus;
    // Nothing here catches: a secure store that throws while signing out is left to whoever awaits
    // this command.
    const engine::EngineStatus status = co_await vault->signOut();
    if (context.json)
        printJson(status.toJson());
    else
        m_out << "Signed out.\n";
    co_return ExitOk;
}

// Reports on the session without opening the vault. The text form leaves out lines that have no
// value, so a script should look lines up by their key and not by position.
QCoro::Task<int> CliApp::status(Context context)
{
    int exitStatus = ExitOk;
    std::shared_ptr<engine::VaultEngine> vault = co_await sessionEngine(context, &exitStatus);
    if (!vault)
        co_return exitStatus;
    const engine::EngineStatus status = vault->status();
    // Inside the agent the vault is the one it holds; outside, a running agent holds it open all the same.
    const bool agentRuns = m_env.vaultStaysOpen || (m_env.agent && m_env.agent->isRunning(context.settings.profile));
    const QString agent = agentRuns ? QStringLiteral("running") : QStringLiteral("none");
    if (context.json) {
        // The engine knows nothing of the agent, so that entry is added to its own status here.
        QJsonObject json = status.toJson();
        json.insert(QStringLiteral("agent"), agent);
        printJson(json);
        co_return ExitOk;
    }
    m_out << "state: " << status.state << '\n';
    if (status.email)
        m_out << "email: " << terminalSafe(*status.email) << '\n';
    if (status.deviceId)
        m_out << "device: " << terminalSafe(*status.deviceId) << '\n';
    // The PIN belongs to a stored session; in other states, such as "signed-out", the line is left
    // out rather than shown as "off".
    if (status.state == QStringLiteral("locked") || status.state == QStringLiteral("unlocked"))
        m_out << "pin: " << (status.pin ? "on" : "off") << '\n';
    m_out << "agent: " << agent << '\n';
    co_return ExitOk;
}

// Turning the PIN off takes only the session. Turning it on goes through the opened vault and asks
// for the master password first, then the new PIN.
QCoro::Task<int> CliApp::pin(Context context)
{
    const QString action = context.arguments.positional(0);
    if (action != QStringLiteral("setup") && action != QStringLiteral("disable"))
        co_return usage(QStringLiteral("pin takes setup or disable"));
    int exitStatus = ExitOk;
    if (action == QStringLiteral("disable")) {
        std::shared_ptr<engine::VaultEngine> vault = co_await sessionEngine(context, &exitStatus);
        if (!vault)
            co_return exitStatus;
        const engine::EngineResult result = co_await vault->disablePin();
        if (result.error)
            co_return fail(*result.error);
        if (context.json)
            printJson(QJsonObject{{QStringLiteral("pin"), false}});
        else
            m_out << "The PIN is off on this device.\n";
        co_return ExitOk;
    }
    // Setting a PIN needs the master password twice over: to open the vault and to prove it to the server.
    QCoro::Task<std::optional<crypto::SecretBytes>> reading =
        readSecret(QStringLiteral("Master password: "), QStringLiteral("master password"), context, &exitStatus);
    std::optional<crypto::SecretBytes> password = co_await reading;
    if (!password)
        co_return exitStatus;
    QCoro::Task<std::optional<QString>> readingPin =
        readSecretText(QStringLiteral("New PIN (4 digits): "), QStringLiteral("new PIN"), context, &exitStatus);
    const std::optional<QString> pin = co_await readingPin;
    if (!pin)
        co_return exitStatus;
    // Checked before the vault is opened, so an unacceptable PIN costs neither a key derivation
    // nor a request to the server.
    if (const std::optional<QString> refused = invalidFieldValue(QStringLiteral("pin"), *pin))
        co_return invalidInput(*refused);
    // One buffer for each of the two derivations; each is wiped by its own.
    std::optional<crypto::SecretBytes> forUnlock = password->clone();
    QCoro::Task<std::shared_ptr<engine::VaultEngine>> opening = openVault(context, &exitStatus, std::move(forUnlock));
    std::shared_ptr<engine::VaultEngine> vault = co_await opening;
    if (!vault)
        co_return exitStatus;
    QCoro::Task<engine::EngineResult> settingUp = vault->setupPin(engine::MasterPassword(std::move(*password)), *pin);
    const engine::EngineResult result = co_await settingUp;
    // Comes before the error check so that a refused PIN does not leave the vault open. In the
    // agent this does nothing and the vault stays open for the next command.
    closeVault(*vault);
    if (result.error)
        co_return fail(*result.error);
    if (context.json)
        printJson(QJsonObject{{QStringLiteral("pin"), true}});
    else
        m_out << "The PIN is on for this device.\n";
    co_return ExitOk;
}

// With neither option the switches are only read; with one, the other is left as it is. Both are
// printed either way.
QCoro::Task<int> CliApp::autoSave(Context context)
{
    engine::AutoSaveChange change;
    for (const QString& which : {QStringLiteral("logins"), QStringLiteral("cards")}) {
        const std::optional<QString> value = context.arguments.value(which);
        if (!value)
            continue;
        // Only the exact words count. Both options are checked before anything is sent, so
        // "--logins on --cards maybe" changes neither switch.
        if (*value != QStringLiteral("on") && *value != QStringLiteral("off"))
            co_return invalidInput(QStringLiteral("--%1 takes on or off").arg(which));
        (which == QStringLiteral("logins") ? change.logins : change.cards) = *value == QStringLiteral("on");
    }
    if (!context.arguments.positionals().isEmpty())
        co_return usage(QStringLiteral("auto-save takes --logins on|off and --cards on|off only"));
    // The switches belong to the account, not the vault: the session's token is enough, no unlocking.
    int exitStatus = ExitOk;
    std::shared_ptr<engine::VaultEngine> vault = co_await sessionEngine(context, &exitStatus);
    if (!vault)
        co_return exitStatus;
    // sessionEngine() can succeed with an engine that has no session, so this has to be asked
    // separately before a request that needs the token.
    if (vault->status().state == QStringLiteral("signed-out"))
        co_return notSignedIn();
    engine::AutoSaveSettings settings;
    if (change.logins || change.cards) {
        const engine::EngineResult result = co_await vault->setAutoSave(change);
        if (result.error)
            co_return fail(*result.error);
        // After a change the engine already holds the resulting settings, so they are read from
        // it; the other branch has to wait for them to be loaded.
        settings = vault->autoSaveSettings();
    } else {
        settings = co_await vault->loadAutoSave();
    }
    if (context.json) {
        printJson(QJsonObject{{QStringLiteral("logins"), settings.logins}, {QStringLiteral("cards"), settings.cards}});
        co_return ExitOk;
    }
    m_out << "logins: " << (settings.logins ? "on" : "off") << '\n';
    m_out << "cards: " << (settings.cards ? "on" : "off") << '\n';
    co_return ExitOk;
}

} // namespace tamrel::cli
