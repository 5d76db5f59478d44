/*
 * Carries a verb from a typed answer to an unlocked vault and an item in it. readItem runs the
 * longest path: openVault takes an engine from sessionEngine, asks for the password or PIN and
 * unlocks, then resolveItem turns the user's word into an id. The steps share the run: a failing
 * one stores its exit status through gaveUp and returns an empty result, which callers pass on
 * without printing again. rememberDevice saves the origin that sessionEngine compares on a later
 * run.
 */
#include "cli/commands/CliCommand.h"

#include "cli/ItemReference.h"
#include "cli/TerminalText.h"
#include "cli/plain/TypedInput.h"
#include "crypto/Encoding.h"
#include "engine/UnlockMethod.h"

#include <QDateTime>
#include <QJsonArray>

#include <algorithm>

namespace tamrel::cli {

// A clock supplied by the environment takes precedence over the system's; both count in seconds,
// and currentSecsSinceEpoch counts from 1970 in UTC.
qint64 CliCommand::currentTime() const
{
    return m_run.env.now ? m_run.env.now() : QDateTime::currentSecsSinceEpoch();
}

// The strings are taken by value because a coroutine keeps its own copies of such parameters
// across a suspension, while a reference could outlive the caller's string.
QCoro::Task<std::optional<crypto::SecretBytes>> CliCommand::readSecret(QString prompt, QString what, bool mayBeEmpty)
{
    QCoro::Task<TypedAnswer> asking = m_run.env.readSecret(prompt, m_run.passwordStdin);
    TypedAnswer answer = co_await asking;
    // Tested before the bytes, so that a vault which locked during the question is reported as
    // that and not as a missing answer.
    if (answer.locked) {
        gaveUp(output().fail(QStringLiteral("locked")));
        co_return std::nullopt;
    }
    std::optional<crypto::SecretBytes>& secret = answer.bytes;
    if (!secret) {
        gaveUp(output().usage(QStringLiteral("no %1 given").arg(what)));
        co_return std::nullopt;
    }
    // The limit counts bytes, not characters: "é" uses two of them in UTF-8.
    if (secret->size() > qsizetype(plain::kMaxTypedLineBytes)) {
        gaveUp(
            output().usage(QStringLiteral("the %1 is longer than %2 bytes").arg(what).arg(plain::kMaxTypedLineBytes)));
        co_return std::nullopt;
    }
    // Has to come before any conversion to QString: fromUtf8 replaces malformed bytes instead of
    // failing, so two different inputs could turn into the same text.
    if (!crypto::isWellFormedUtf8(secret->view())) {
        gaveUp(output().usage(QStringLiteral("the %1 is not valid UTF-8").arg(what)));
        co_return std::nullopt;
    }
    if (secret->size() == 0 && !mayBeEmpty) {
        gaveUp(output().invalidInput(QStringLiteral("the %1 is empty").arg(what)));
        co_return std::nullopt;
    }
    // `secret` is a reference into `answer`, so the bytes have to be moved out explicitly; a plain
    // co_return would ask for a copy.
    co_return std::move(secret);
}

QCoro::Task<std::optional<QString>> CliCommand::readSecretText(QString prompt, QString what, bool mayBeEmpty)
{
    QCoro::Task<std::optional<crypto::SecretBytes>> reading = readSecret(prompt, what, mayBeEmpty);
    const std::optional<crypto::SecretBytes> secret = co_await reading;
    if (!secret)
        co_return std::nullopt;
    co_return QString::fromUtf8(secret->view());
}

// Only asks and checks. openVault reads the same --pin option again to decide how the bytes are
// used, so the two tests must stay alike.
QCoro::Task<std::optional<crypto::SecretBytes>> CliCommand::readUnlockSecret()
{
    const bool withPin = arguments().has(QStringLiteral("pin"));
    QCoro::Task<std::optional<crypto::SecretBytes>> reading =
        withPin ? readSecret(QStringLiteral("PIN: "), QStringLiteral("PIN"))
                : readSecret(QStringLiteral("Master password: "), QStringLiteral("master password"));
    co_return co_await reading;
}

QCoro::Task<std::optional<QString>> CliCommand::readAnswer(QString prompt, QString missing)
{
    QCoro::Task<TypedAnswer> asking = m_run.env.readLine(prompt);
    const TypedAnswer answer = co_await asking;
    if (answer.locked) {
        gaveUp(output().fail(QStringLiteral("locked")));
        co_return std::nullopt;
    }
    const std::optional<crypto::SecretBytes>& line = answer.bytes;
    // The end of the input and a bare Enter get the same message, since the caller's `missing`
    // text fits both.
    if (!line || line->isEmpty()) {
        gaveUp(output().usage(missing));
        co_return std::nullopt;
    }
    if (!crypto::isWellFormedUtf8(line->view())) {
        gaveUp(output().usage(QStringLiteral("the answer is not valid UTF-8")));
        co_return std::nullopt;
    }
    if (line->size() > qsizetype(plain::kMaxTypedLineBytes)) {
        gaveUp(output().usage(QStringLiteral("the answer is longer than %1 bytes").arg(plain::kMaxTypedLineBytes)));
        co_return std::nullopt;
    }
    co_return QString::fromUtf8(line->view());
}

// Has three outcomes: null after a refusal, an engine that is signed out, or one whose session
// belongs to settings.server. The signed-out engine is no refusal, so callers have to test the
// state themselves.
QCoro::Task<std::shared_ptr<engine::VaultEngine>> CliCommand::sessionEngine()
{
    const CliSettings& settings = m_run.settings;
    std::shared_ptr<engine::VaultEngine> vault = m_run.env.makeEngine(settings);
    // The state is read only after this wait, because the stored session is restored by then.
    co_await vault->ready();
    if (vault->status().state == engine::SessionState::SignedOut)
        co_return vault;
    const QString origin = m_run.env.loadProfile(settings).sessionOrigin;
    if (origin == settings.server)
        co_return vault;
    // The token belongs to the server that issued it; any other server could replay it.
    gaveUp(output().reportError(QStringLiteral("signed_out"),
                                origin.isEmpty()
                                    ? QStringLiteral("the server of the stored session is not known; sign in again")
                                    : QStringLiteral("signed in to %1; sign in to this server first").arg(origin),
                                exitStatusFor(QStringLiteral("signed_out"))));
    co_return std::shared_ptr<engine::VaultEngine>();
}

QCoro::Task<std::shared_ptr<engine::VaultEngine>> CliCommand::openVault(std::optional<crypto::SecretBytes> password)
{
    QCoro::Task<std::shared_ptr<engine::VaultEngine>> restoring = sessionEngine();
    std::shared_ptr<engine::VaultEngine> vault = co_await restoring;
    if (!vault)
        co_return vault;
    const engine::EngineStatus status = vault->status();
    // An engine that is already open is returned without a question, and a password the verb
    // passed in goes unused.
    if (status.state == engine::SessionState::Unlocked)
        co_return vault;
    if (status.state != engine::SessionState::Locked) {
        gaveUp(output().notSignedIn());
        if (!json())
            err() << "Sign in first: tamrel-cli login EMAIL\n";
        co_return std::shared_ptr<engine::VaultEngine>();
    }
    engine::EngineResult result;
    const bool withPin = arguments().has(QStringLiteral("pin"));
    // A verb that has already read the secret passes it in, so the user is not asked twice.
    if (!password) {
        QCoro::Task<std::optional<crypto::SecretBytes>> reading = readUnlockSecret();
        password = co_await reading;
    }
    // Still empty only when readUnlockSecret gave up, which has already printed the reason and set
    // the status.
    if (!password)
        co_return std::shared_ptr<engine::VaultEngine>();
    output().showStatusLine(QStringLiteral("Unlocking…"));
    if (withPin) {
        const QString pin = QString::fromUtf8(password->view());
        password->wipe();
        QCoro::Task<engine::EngineResult> unlocking = vault->unlock(engine::Pin{pin});
        result = co_await unlocking;
    } else {
        // Moved on to the key derivation, which wipes it as soon as the keys exist.
        QCoro::Task<engine::EngineResult> unlocking = vault->unlock(engine::MasterPassword(std::move(*password)));
        result = co_await unlocking;
    }
    // Cleared before either outcome is handled, so that an error or the offline notice does not
    // land on the progress text.
    output().clearStatusLine();
    if (result.error) {
        QJsonObject details;
        if (result.attemptsLeft)
            details.insert(QStringLiteral("attemptsLeft"), *result.attemptsLeft);
        gaveUp(output().fail(*result.error, details));
        co_return std::shared_ptr<engine::VaultEngine>();
    }
    if (result.status.offline) {
        // A server that fails verification may be an impostor or a misconfiguration; either way the user
        // must hear about it rather than quietly get the offline copy.
        if (const int certificate = output().certificateFailure(); certificate != ExitOk) {
            gaveUp(certificate);
            co_return std::shared_ptr<engine::VaultEngine>();
        }
        // Shared items are never kept on disk: without this they would vanish from the list without a word.
        err() << "Offline: showing the copy kept on this computer, which holds your own items only (shared items "
                 "need a connection).\n";
    }
    co_return vault;
}

void CliCommand::closeVault(engine::VaultEngine& vault)
{
    if (!m_run.env.vaultStaysOpen)
        vault.lock();
}

// Writes `updatedAt` only when exactly one item is named; on failure the caller's string keeps its
// value.
QCoro::Task<std::optional<QString>> CliCommand::resolveItem(engine::VaultEngine& vault, QString wanted,
                                                            QString* updatedAt)
{
    const QList<engine::ItemSummary> items = co_await vault.items();
    // With the four-character minimum, "3f2a" can name an item by the start of its id, while "3f2"
    // fits only a whole id or name. A single fit arrives as `id`, so the candidates below number
    // two or more.
    const ItemMatch match = matchItem(items, wanted);
    if (match.id) {
        if (updatedAt) {
            // The match carries the id alone, so the item is looked up again for its time of
            // change.
            const auto found = std::find_if(items.begin(), items.end(),
                                            [&match](const engine::ItemSummary& item) { return item.id == *match.id; });
            *updatedAt = found != items.end() ? found->updatedAt : QString();
        }
        co_return std::optional<QString>(*match.id);
    }
    if (match.candidates.isEmpty()) {
        gaveUp(output().reportError(QStringLiteral("not_found"),
                                    QStringLiteral("No item has the id, id start or name \"%1\".").arg(wanted),
                                    ExitNotFound));
        co_return std::nullopt;
    }
    QJsonArray candidates;
    for (const engine::ItemSummary& item : match.candidates)
        candidates.append(QJsonObject{{QStringLiteral("id"), item.id},
                                      {QStringLiteral("kind"), engine::toWord(item.kind)},
                                      {QStringLiteral("name"), item.name},
                                      {QStringLiteral("subtitle"), item.subtitle}});
    gaveUp(output().reportError(
        QStringLiteral("ambiguous"),
        QStringLiteral("\"%1\" fits %2 items; name one by its id:").arg(wanted).arg(match.candidates.size()),
        ExitAmbiguous, {{QStringLiteral("candidates"), candidates}}));
    if (!json()) {
        // Everything here may come from another member of a shared collection.
        for (const engine::ItemSummary& item : match.candidates) {
            // Padding to five columns lines up the names; leftJustified adds spaces to a shorter
            // word but does not cut a longer one.
            err() << "  " << terminalSafe(item.id) << "  " << terminalSafe(engine::toWord(item.kind)).leftJustified(5)
                  << "  " << terminalSafe(item.name);
            if (!item.subtitle.isEmpty())
                err() << "  (" << terminalSafe(item.subtitle) << ')';
            err() << '\n';
        }
        err().flush();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<engine::ItemDetail>> CliCommand::readItem(QString wanted, QString* updatedAt)
{
    QCoro::Task<std::shared_ptr<engine::VaultEngine>> opening = openVault();
    std::shared_ptr<engine::VaultEngine> vault = co_await opening;
    if (!vault)
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> resolving = resolveItem(*vault, wanted, updatedAt);
    const std::optional<QString> id = co_await resolving;
    std::optional<engine::ItemDetail> detail;
    if (id) {
        const QString found = *id;
        detail = co_await vault->item(found);
        // The id came from the list, yet reading the item can still yield nothing, and without
        // this the verb would end with no message.
        if (!detail)
            gaveUp(output().fail(QStringLiteral("not_found")));
    }
    // Reached when the item was not resolved as well, so a failed lookup does not leave the vault
    // open. The detail was fetched before this point and is returned from the local copy.
    closeVault(*vault);
    co_return detail;
}

// Loads the record first and changes only these fields, so the rest of the profile survives the
// save.
void CliCommand::rememberDevice(const engine::EngineStatus& status)
{
    CliProfileRecord profile = m_run.env.loadProfile(m_run.settings);
    // The device id and its origin change together. Without a new id the earlier pair stays, while
    // the session origin below is updated regardless.
    if (status.deviceId) {
        profile.deviceId = *status.deviceId;
        profile.deviceOrigin = m_run.settings.server;
    }
    profile.sessionOrigin = m_run.settings.server;
    m_run.env.saveProfile(m_run.settings, profile);
}

} // namespace tamrel::cli
