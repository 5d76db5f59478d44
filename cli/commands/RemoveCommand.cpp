/*
 * Deletes one item, named by the user in the words resolveItem understands. The reference becomes
 * an id, the item is read for its name and version, the user confirms at a terminal, and the
 * deletion is sent with that version. Without a terminal, or with --yes, no question is asked.
 */
#include "cli/TerminalText.h"
#include "cli/commands/Verbs.h"

namespace tamrel::cli {

QCoro::Task<int> RemoveCommand::execute()
{
    const QString wanted = arguments().positional(0);
    if (wanted.isEmpty() || arguments().positionals().size() > 1)
        co_return output().usage(QStringLiteral("rm takes one item"));
    QCoro::Task<std::shared_ptr<engine::VaultEngine>> opening = openVault();
    std::shared_ptr<engine::VaultEngine> vault = co_await opening;
    if (!vault)
        co_return m_run.status;
    QCoro::Task<std::optional<QString>> resolving = resolveItem(*vault, wanted);
    const std::optional<QString> id = co_await resolving;
    if (!id) {
        closeVault(*vault);
        co_return m_run.status;
    }
    const QString found = *id;
    const std::optional<engine::ItemDetail> detail = co_await vault->item(found);
    if (!detail) {
        closeVault(*vault);
        co_return output().fail(QStringLiteral("not_found"));
    }
    const QString itemId = detail->id;
    // Taken from the same read as the name in the question, so the deletion refers to the version
    // the user was asked about, even after a long wait for the answer.
    const qint64 version = detail->version;
    // Asked only of someone at a terminal: a script has no one to answer, and says what it means.
    if (m_run.env.inputIsTerminal && !arguments().has(QStringLiteral("yes"))) {
        // The name is stored text and goes through terminalSafe before it reaches the terminal.
        QCoro::Task<TypedAnswer> asking =
            m_run.env.readLine(QStringLiteral("Delete \"%1\"? [y/N] ").arg(terminalSafe(detail->item.name)));
        const TypedAnswer answer = co_await asking;
        if (answer.locked)
            co_return output().fail(QStringLiteral("locked"));
        // No input at all becomes an empty string and counts as no. " YES " is trimmed and lowered
        // to "yes" and counts as consent.
        const QString typed = answer.bytes ? QString::fromUtf8(answer.bytes->view()).trimmed().toLower() : QString();
        if (typed != QStringLiteral("y") && typed != QStringLiteral("yes")) {
            closeVault(*vault);
            co_return output().reportError(QStringLiteral("cancelled"), QStringLiteral("Nothing was deleted."),
                                           ExitError);
        }
    }
    const engine::ItemWriteResult result = co_await vault->deleteItem(itemId, version);
    closeVault(*vault);
    if (!result.ok)
        co_return output().fail(result.error);
    if (json())
        output().printJson(QJsonObject{{QStringLiteral("deleted"), itemId}});
    else
        out() << "Deleted " << itemId << ".\n";
    co_return ExitOk;
}

} // namespace tamrel::cli
