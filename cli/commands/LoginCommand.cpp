/*
 * Signs a profile in with the master password and, if the server wants it, a second step. The
 * stored record is stripped of its session's server before the request goes out and gets it back
 * through rememberDevice when a session exists. execute makes the engine and owns it; secondStep
 * works on that same engine, picks a method, collects its answer and returns an exit code. After
 * success the engine is locked again, so the command leaves a session behind but no open vault.
 */
#include "cli/TerminalText.h"
#include "cli/commands/Verbs.h"

#include <QHash>
#include <QRegularExpression>

namespace tamrel::cli {
namespace {

// The option of `login` that answers each second step the server may ask for.
QString secondStepOption(const QString& method)
{
    static const QHash<QString, QString> options{{QStringLiteral("totp"), QStringLiteral("--totp CODE")},
                                                 {QStringLiteral("backup"), QStringLiteral("--backup-code CODE")},
                                                 {QStringLiteral("email"), QStringLiteral("--email-code")},
                                                 {QStringLiteral("pin"), QStringLiteral("--pin")}};
    // A method without an entry is shown under its own name, so the hint still lists everything
    // the server offers.
    return options.value(method, method);
}

QString secondStepOptions(const QStringList& methods)
{
    QStringList options;
    for (const QString& method : methods)
        options.append(secondStepOption(method));
    return options.join(QStringLiteral(", "));
}

bool looksLikeDeviceId(const QString& id)
{
    // Accepts hexadecimal groups of 8, 4, 4, 4 and 12 digits in either case, joined by hyphens.
    // With any other text, the empty one included, the sign-in request carries no device id.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return pattern.match(id).hasMatch();
}

} // namespace

QCoro::Task<int> LoginCommand::execute()
{
    const QString email = arguments().positional(0);
    if (email.isEmpty() || arguments().positionals().size() > 1)
        co_return output().usage(QStringLiteral("login takes one e-mail address"));
    QCoro::Task<std::optional<crypto::SecretBytes>> reading =
        readSecret(QStringLiteral("Master password: "), QStringLiteral("master password"));
    std::optional<crypto::SecretBytes> password = co_await reading;
    if (!password)
        co_return m_run.status;
    // An empty password is refused before an engine exists and before the stored record is
    // touched, so the old session survives the mistake.
    if (password->isEmpty())
        co_return output().usage(QStringLiteral("no master password given"));

    const CliSettings& settings = m_run.settings;
    std::shared_ptr<engine::VaultEngine> vault = m_run.env.makeEngine(settings);
    // The engine has to be ready before the profile is loaded and signIn is called.
    co_await vault->ready();
    CliProfileRecord profile = m_run.env.loadProfile(settings);
    // A device id is the server's own name for this profile: it goes back only to the server that gave it.
    const QString known = profile.deviceOrigin == settings.server ? profile.deviceId : QString();
    // Signing in replaces any stored session, whatever its server: until the new one is complete the record
    // names no server, so an interrupted sign-in never leaves a token labelled with the wrong one.
    profile.sessionOrigin.clear();
    // Saved before the request, not after it: if the process ends during signIn, the record on
    // disk already names no server.
    m_run.env.saveProfile(settings, profile);
    // The password moves into the engine, which wipes it once the keys are derived: nothing of it is left
    // here while a second step waits for the user.
    engine::SignInRequest request{email, engine::MasterPassword(std::move(*password)),
                                  looksLikeDeviceId(known) ? std::optional<QString>(known) : std::nullopt,
                                  arguments().has(QStringLiteral("replace-device"))};
    // The optional still holds the moved-from object; this drops it as well.
    password.reset();
    output().showStatusLine(QStringLiteral("Unlocking…"));
    QCoro::Task<engine::EngineResult> signing = vault->signIn(std::move(request));
    engine::EngineResult result = co_await signing;
    output().clearStatusLine();
    if (result.error) {
        // A session the engine kept (a vault still to be set up) is named with its server like any other, so
        // that the commands after this one can use it.
        if (result.status.state != engine::SessionState::SignedOut)
            rememberDevice(result.status);
        co_return output().fail(*result.error);
    }
    // This state is no error: the password was taken, but the session is not complete until
    // secondStep returns ExitOk.
    if (result.status.state == engine::SessionState::TwoFactor) {
        QCoro::Task<int> answering = secondStep(*vault);
        const int second = co_await answering;
        // A failed second step can still leave a session the engine kept. While the state is
        // SignedOut or still TwoFactor there is none to record, so the record goes on naming no
        // server.
        if (second != ExitOk) {
            if (const engine::EngineStatus now = vault->status();
                now.state != engine::SessionState::SignedOut && now.state != engine::SessionState::TwoFactor)
                rememberDevice(now);
            co_return second;
        }
    }
    // The status from lock, not the one from signIn, is remembered and printed, because signIn's
    // result may date from before the second step.
    const engine::EngineStatus status = vault->lock();
    rememberDevice(status);
    if (json())
        output().printJson(status.toJson());
    else
        out() << "Signed in as " << terminalSafe(email) << ".\n";
    co_return ExitOk;
}

QCoro::Task<int> LoginCommand::secondStep(engine::VaultEngine& vault)
{
    const QStringList methods = vault.status().methods;
    QString method;
    // A method named by option goes first, and if several are given the earliest in this chain
    // wins: --totp with --pin means totp. Only without such an option does a single offered method
    // get used unasked, and only with several is the user asked.
    if (arguments().has(QStringLiteral("totp")))
        method = QStringLiteral("totp");
    else if (arguments().has(QStringLiteral("backup-code")))
        method = QStringLiteral("backup");
    else if (arguments().has(QStringLiteral("email-code")))
        method = QStringLiteral("email");
    else if (arguments().has(QStringLiteral("pin")))
        method = QStringLiteral("pin");
    else if (methods.size() == 1)
        method = methods.first();
    else {
        QCoro::Task<std::optional<QString>> asking =
            readAnswer(QStringLiteral("Second step (%1): ").arg(methods.join(u'/')),
                       QStringLiteral("the account asks for a second step (%1); answer it with %2")
                           .arg(methods.join(QStringLiteral(", ")), secondStepOptions(methods)));
        const std::optional<QString> chosen = co_await asking;
        if (!chosen)
            co_return m_run.status;
        method = *chosen;
    }
    // One check covers all the ways a method was chosen, by option or by typing, so the branches
    // below only see a method the server offered.
    if (!methods.contains(method)) {
        err() << "The server asks for one of: " << methods.join(QStringLiteral(", ")) << '\n';
        co_return output().usage(QStringLiteral("choose one of the offered second steps"));
    }

    engine::SecondFactorAnswer answer;
    if (method == QStringLiteral("totp")) {
        answer.code = arguments().value(QStringLiteral("totp"));
        // The option may have chosen the method without giving a code, or the method was chosen
        // another way; then the code is asked for.
        if (!answer.code) {
            QCoro::Task<std::optional<QString>> asking =
                readAnswer(QStringLiteral("Code from the authenticator app: "),
                           QStringLiteral("no code from the authenticator app given: use --totp CODE"));
            answer.code = co_await asking;
        }
    } else if (method == QStringLiteral("backup")) {
        answer.backupCode = arguments().value(QStringLiteral("backup-code"));
        if (!answer.backupCode) {
            QCoro::Task<std::optional<QString>> asking = readAnswer(
                QStringLiteral("Backup code: "), QStringLiteral("no backup code given: use --backup-code CODE"));
            answer.backupCode = co_await asking;
        }
    } else if (method == QStringLiteral("email")) {
        // The e-mail is requested only once this method is settled, and before the question, since
        // the user cannot answer without it. Unlike the two methods above, the code is always read
        // from input, as --email-code only picks the method.
        const engine::EngineResult sent = co_await vault.sendLoginEmailCode();
        if (sent.error)
            co_return output().fail(*sent.error);
        QCoro::Task<std::optional<QString>> asking =
            readAnswer(QStringLiteral("Code from the e-mail: "),
                       QStringLiteral("no code from the e-mail given: type it, or give it on the next line of "
                                      "standard input"));
        answer.emailCode = co_await asking;
    } else {
        QCoro::Task<std::optional<QString>> asking = readSecretText(QStringLiteral("PIN: "), QStringLiteral("PIN"));
        answer.pin = co_await asking;
    }
    // The common exit for the readers above: one that gave up leaves its field empty, and the
    // status it set is returned. At most one field is filled, as one branch ran.
    if (!answer.code && !answer.backupCode && !answer.emailCode && !answer.pin)
        co_return m_run.status;

    const engine::EngineResult result = co_await vault.secondFactor(answer);
    if (result.error) {
        QJsonObject details;
        // The count is added only when the engine gives one; otherwise the details stay empty.
        if (result.attemptsLeft)
            details.insert(QStringLiteral("attemptsLeft"), *result.attemptsLeft);
        co_return output().fail(*result.error, details);
    }
    co_return ExitOk;
}

} // namespace tamrel::cli
