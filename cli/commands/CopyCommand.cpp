/*
 * Puts one field of one item on the clipboard and reports that it did, without printing the value.
 * Arguments are checked first, then the item is read, the value picked or computed, and handed to
 * the environment's clipboard; each step that fails ends the command with its own exit status.
 */
#include "cli/CliCommandTable.h"
#include "cli/TerminalText.h"
#include "cli/commands/ItemWords.h"
#include "cli/commands/Verbs.h"

namespace tamrel::cli {

QCoro::Task<int> CopyCommand::execute()
{
    const QString wanted = arguments().positional(0);
    const QString field = arguments().positional(1);
    if (wanted.isEmpty() || field.isEmpty() || arguments().positionals().size() > 2)
        co_return output().usage(QStringLiteral("copy takes an item and a field name"));
    // Checked before the item is read, so a mistyped field name fails without touching the vault.
    if (!copyableFields().contains(field))
        co_return output().usage(QStringLiteral("copy takes one of the fields %1").arg(copyableFields().join(u", ")));
    QCoro::Task<std::optional<engine::ItemDetail>> reading = readItem(wanted);
    const std::optional<engine::ItemDetail> detail = co_await reading;
    // No item means the reading step gave up and left its exit status in m_run.
    if (!detail)
        co_return m_run.status;
    QString value;
    // "totp" copies the code valid at the current time, computed from the item's parameters, not
    // the stored secret.
    if (field == QStringLiteral("totp")) {
        const std::optional<crypto::totp::Parameters> parameters = totpOf(*detail);
        if (!parameters)
            co_return output().reportError(QStringLiteral("no_totp"),
                                           QStringLiteral("The item has no usable one-time code secret."),
                                           ExitNotFound);
        value = crypto::totp::code(*parameters, currentTime());
    } else {
        value = detail->item.fieldValue(field).toString();
    }
    // Covers both branches, so an empty value never replaces what the clipboard holds.
    if (value.isEmpty())
        co_return output().reportError(QStringLiteral("empty_field"),
                                       QStringLiteral("The item's %1 is empty.").arg(field), ExitNotFound);
    // A set result is the error text, so the body of this `if` is the failure path.
    if (const std::optional<QString> error = m_run.env.copyToClipboard(value))
        co_return output().reportError(QStringLiteral("copy_failed"),
                                       errorText(QStringLiteral("copy_failed"), {}) + u' ' + *error, ExitNoDisplay);
    if (json())
        output().printJson(QJsonObject{{QStringLiteral("copied"), field}, {QStringLiteral("clearsAfterSeconds"), 30}});
    else
        out() << "Copied " << terminalSafe(field) << "; the clipboard clears in 30 seconds.\n";
    co_return ExitOk;
}

} // namespace tamrel::cli
