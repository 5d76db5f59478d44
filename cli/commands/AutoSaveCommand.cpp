/*
 * Shows or changes the account's two auto-save switches. The options are checked first, so a wrong
 * word ends the command before an engine is made or a request sent. The stored session is then
 * restored, the change sent or the current settings loaded, and both switches printed either way.
 */
#include "cli/commands/Verbs.h"

namespace tamrel::cli {

QCoro::Task<int> AutoSaveCommand::execute()
{
    engine::AutoSaveChange change;
    for (const QString& which : {QStringLiteral("logins"), QStringLiteral("cards")}) {
        // An option that was not given leaves its part of `change` untouched, so `--cards off`
        // alone does not decide anything about logins.
        const std::optional<QString> value = arguments().value(which);
        if (!value)
            continue;
        if (*value != QStringLiteral("on") && *value != QStringLiteral("off"))
            co_return output().invalidInput(QStringLiteral("--%1 takes on or off").arg(which));
        (which == QStringLiteral("logins") ? change.logins : change.cards) = *value == QStringLiteral("on");
    }
    if (!arguments().positionals().isEmpty())
        co_return output().usage(QStringLiteral("auto-save takes --logins on|off and --cards on|off only"));
    // The switches belong to the account, not the vault: the session's token is enough, no unlocking.
    QCoro::Task<std::shared_ptr<engine::VaultEngine>> restoring = sessionEngine();
    std::shared_ptr<engine::VaultEngine> vault = co_await restoring;
    if (!vault)
        co_return m_run.status;
    // sessionEngine hands back a signed-out engine rather than null, so this needs its own test.
    if (vault->status().state == engine::SessionState::SignedOut)
        co_return output().notSignedIn();
    engine::AutoSaveSettings settings;
    if (change.logins || change.cards) {
        const engine::EngineResult result = co_await vault->setAutoSave(change);
        if (result.error)
            co_return output().fail(*result.error);
        // Read back from the engine so that the switch the user did not name is printed too.
        settings = vault->autoSaveSettings();
    } else {
        settings = co_await vault->loadAutoSave();
    }
    if (json()) {
        output().printJson(
            QJsonObject{{QStringLiteral("logins"), settings.logins}, {QStringLiteral("cards"), settings.cards}});
        co_return ExitOk;
    }
    out() << "logins: " << (settings.logins ? "on" : "off") << '\n';
    out() << "cards: " << (settings.cards ? "on" : "off") << '\n';
    co_return ExitOk;
}

} // namespace tamrel::cli
