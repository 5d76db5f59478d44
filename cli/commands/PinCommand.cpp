/*
 * Turns the PIN of this device on or off. The first word picks between two paths that need
 * different rights: disable works with the restored session alone, while setup asks for the master
 * password and opens the vault. Both end in setDeviceUnlock, with a different request each, and
 * print the new state.
 */
#include "cli/InputChecks.h"
#include "cli/commands/Verbs.h"
#include "engine/DeviceUnlockChange.h"

namespace tamrel::cli {

QCoro::Task<int> PinCommand::execute()
{
    const QString action = arguments().positional(0);
    if (action == QStringLiteral("disable")) {
        QCoro::Task<int> disabling = disable();
        co_return co_await disabling;
    }
    // An absent action lands here too and gets the usage message.
    if (action != QStringLiteral("setup"))
        co_return output().usage(QStringLiteral("pin takes setup or disable"));
    QCoro::Task<int> settingUp = setup();
    co_return co_await settingUp;
}

QCoro::Task<int> PinCommand::disable()
{
    QCoro::Task<std::shared_ptr<engine::VaultEngine>> restoring = sessionEngine();
    std::shared_ptr<engine::VaultEngine> vault = co_await restoring;
    if (!vault)
        co_return m_run.status;
    // No vault was opened on this path, so there is none to close afterwards.
    QCoro::Task<engine::EngineResult> turningOff = vault->setDeviceUnlock(engine::TurnPinOff{});
    const engine::EngineResult result = co_await turningOff;
    if (result.error)
        co_return output().fail(*result.error);
    if (json())
        output().printJson(QJsonObject{{QStringLiteral("pin"), false}});
    else
        out() << "The PIN is off on this device.\n";
    co_return ExitOk;
}

// Input is read in a fixed order, master password and then PIN, which a script must follow on
// standard input. The PIN is checked before the vault is opened, so a malformed one costs no key
// derivation.
QCoro::Task<int> PinCommand::setup()
{
    // Setting a PIN needs the master password twice over: to open the vault and to prove it to the server.
    QCoro::Task<std::optional<crypto::SecretBytes>> reading =
        readSecret(QStringLiteral("Master password: "), QStringLiteral("master password"));
    std::optional<crypto::SecretBytes> password = co_await reading;
    if (!password)
        co_return m_run.status;
    QCoro::Task<std::optional<QString>> readingPin =
        readSecretText(QStringLiteral("New PIN (4 digits): "), QStringLiteral("new PIN"));
    const std::optional<QString> pin = co_await readingPin;
    if (!pin)
        co_return m_run.status;
    if (const std::optional<QString> refused = invalidFieldValue(QStringLiteral("pin"), *pin))
        co_return output().invalidInput(*refused);
    // One buffer for each of the two derivations; each is wiped by its own.
    std::optional<crypto::SecretBytes> forUnlock = password->clone();
    // The copy goes to the opening and the original stays here for the request below. The clone
    // has to be made before either is moved.
    QCoro::Task<std::shared_ptr<engine::VaultEngine>> opening = openVault(std::move(forUnlock));
    std::shared_ptr<engine::VaultEngine> vault = co_await opening;
    if (!vault)
        co_return m_run.status;
    QCoro::Task<engine::EngineResult> settingUp =
        vault->setDeviceUnlock(engine::SetUpPin{engine::MasterPassword(std::move(*password)), *pin});
    const engine::EngineResult result = co_await settingUp;
    // The vault is closed whether or not the PIN was accepted; the result is a local value and
    // stays readable.
    closeVault(*vault);
    if (result.error)
        co_return output().fail(*result.error);
    if (json())
        output().printJson(QJsonObject{{QStringLiteral("pin"), true}});
    else
        out() << "The PIN is on for this device.\n";
    co_return ExitOk;
}

} // namespace tamrel::cli
