/*
 * Lists the vault's sections, or adds, renames or removes one and then lists what is left. The
 * words are turned into an edit before the vault is opened, so a wrong form costs no password.
 * Rename and remove get their section id only afterwards, since it takes the vault's own list to
 * match a name.
 */
#include "cli/ItemReference.h"
#include "cli/TerminalText.h"
#include "cli/commands/Verbs.h"

#include "crypto/Identifiers.h"

#include <QJsonArray>

namespace tamrel::cli {

QCoro::Task<int> SectionsCommand::execute()
{
    const QStringList words = arguments().positionals();
    // value(0) gives an empty string for an empty list, where indexing would be out of range.
    const QString action = words.value(0);
    crypto::SectionEdit edit;
    if (action == QStringLiteral("add") && words.size() == 2) {
        // A new section gets its id here, on the client; the other two edits leave it empty until
        // it is looked up.
        edit = {crypto::SectionEdit::Kind::Add, crypto::newItemId(), words[1]};
    } else if (action == QStringLiteral("rename") && words.size() == 3) {
        edit = {crypto::SectionEdit::Kind::Rename, {}, words[2]};
    } else if (action == QStringLiteral("rm") && words.size() == 2) {
        edit = {crypto::SectionEdit::Kind::Remove, {}, {}};
    } else if (!words.isEmpty()) {
        // Reached by an unknown action and by a wrong count of words, such as "add" without a
        // name. No words at all is the plain listing and passes.
        co_return output().usage(QStringLiteral("sections takes nothing, add NAME, rename SECTION NAME or rm SECTION"));
    }

    QCoro::Task<std::shared_ptr<engine::VaultEngine>> opening = openVault();
    std::shared_ptr<engine::VaultEngine> vault = co_await opening;
    if (!vault)
        co_return m_run.status;
    crypto::SectionList sections;
    if (words.isEmpty()) {
        sections = co_await vault->sections();
    } else {
        // words[1] is there for both other kinds, as their forms need two or three words.
        if (edit.kind != crypto::SectionEdit::Kind::Add) {
            // Named as --section names one: by id or by name.
            const crypto::SectionList existing = co_await vault->sections();
            const std::optional<QString> id = matchSection(existing, words[1]);
            if (!id) {
                closeVault(*vault);
                co_return output().noSuchSection(words[1]);
            }
            edit.id = *id;
        }
        const engine::SectionsResult result = co_await vault->editSections(edit);
        if (!result.ok()) {
            closeVault(*vault);
            co_return output().failSection(result.error());
        }
        // The edit returns the resulting list, so both paths print through the same code without a
        // second read.
        sections = result.value();
    }
    closeVault(*vault);
    if (json()) {
        QJsonArray array;
        for (const crypto::Section& section : std::as_const(sections))
            array.append(QJsonObject{{QStringLiteral("id"), section.id}, {QStringLiteral("name"), section.name}});
        output().printJson(array);
    } else {
        for (const crypto::Section& section : std::as_const(sections))
            out() << terminalSafe(section.id) << "  " << terminalSafe(section.name) << '\n';
    }
    co_return ExitOk;
}

} // namespace tamrel::cli
