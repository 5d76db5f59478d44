/*
 * Creates or changes one vault item from command line options. Both commands check their own
 * arguments and then run the same writeItem, which gets no id for a new item and the user's
 * reference for an existing one. Option names and values are checked first, then the secrets are
 * read from input, and only then is the vault opened. The options are laid over a blank or stored
 * item, and the result is compared, validated and saved with the version it was built on. Once the
 * vault is open, each way out of writeItem closes it.
 */
#include "cli/CliCommandTable.h"
#include "cli/InputChecks.h"
#include "cli/ItemReference.h"
#include "cli/commands/Verbs.h"

#include "crypto/GeneratorOptions.h"
#include "engine/Item.h"
#include "engine/ItemFields.h"
#include "engine/ItemKind.h"
#include "engine/ItemRecord.h"

namespace tamrel::cli {
namespace {

// Option name → item field key, for the plain (not secret) fields.
const QList<std::pair<QString, QString>>& plainFieldOptions()
{
    // Both the early check and the later assignment in writeItem walk this list, so a field added
    // here gets both. Only "bank-name" differs from its key, "bankName".
    static const QList<std::pair<QString, QString>> options{
        {QStringLiteral("name"), QStringLiteral("name")},
        {QStringLiteral("username"), QStringLiteral("username")},
        {QStringLiteral("url"), QStringLiteral("url")},
        {QStringLiteral("notes"), QStringLiteral("notes")},
        {QStringLiteral("holder"), QStringLiteral("holder")},
        {QStringLiteral("expiry"), QStringLiteral("expiry")},
        {QStringLiteral("bank-name"), QStringLiteral("bankName")},
        {QStringLiteral("swift"), QStringLiteral("swift")},
        {QStringLiteral("importance"), QStringLiteral("importance")}};
    return options;
}

} // namespace

QCoro::Task<int> AddCommand::execute()
{
    if (!arguments().positionals().isEmpty())
        co_return output().usage(QStringLiteral("add takes options only"));
    const QString kind = arguments().value(QStringLiteral("kind")).value_or(QStringLiteral("login"));
    // The kind must be checked here, because writeItem falls back to a login when a word does not
    // parse: a mistyped "crad" would otherwise create a login without a message.
    if (!engine::itemKinds().contains(kind))
        co_return output().invalidInput(QStringLiteral("--kind takes login, card or bank"));
    const std::optional<QString> none;
    QCoro::Task<int> writing = writeItem(none);
    co_return co_await writing;
}

QCoro::Task<int> EditCommand::execute()
{
    const QString id = arguments().positional(0);
    // More than one word is refused rather than ignored, so an unquoted name with a space cannot
    // select an item by its first half.
    if (id.isEmpty() || arguments().positionals().size() > 1)
        co_return output().usage(QStringLiteral("edit takes one item"));
    // Named first (docs/coroutines.md).
    const std::optional<QString> existing = id;
    QCoro::Task<int> writing = writeItem(existing);
    co_return co_await writing;
}

QCoro::Task<int> ItemWriteCommand::writeItem(std::optional<QString> id)
{
    const CliArguments& given = arguments();
    // Secrets are read before anything else, so standard input holds them in a fixed order after the
    // master password.
    const QStringList secretFields = given.values(QStringLiteral("secret"));
    // A wrong field name ends the command before a single line of input is taken.
    for (const QString& field : secretFields) {
        if (!secretFieldNames().contains(field))
            co_return output().usage(QStringLiteral("--secret takes %1").arg(secretFieldNames().join(u", ")));
    }
    for (const auto& [option, key] : plainFieldOptions()) {
        if (const std::optional<QString> value = given.value(option)) {
            if (const std::optional<QString> refused = invalidFieldValue(key, *value))
                co_return output().invalidInput(*refused);
        }
    }
    if (given.has(QStringLiteral("favorite")) && given.has(QStringLiteral("no-favorite")))
        co_return output().usage(QStringLiteral("--favorite and --no-favorite exclude each other"));
    QList<std::pair<QString, QString>> secrets;
    std::optional<crypto::SecretBytes> password;
    // The agent's vault is open already and needs no password; but when secrets follow and a command without
    // the agent would read the password from standard input, its line is still taken, so that the secrets
    // after it are read as the script meant them (and the master password never becomes an item's secret).
    const bool passwordLineFirst = m_run.passwordStdin || !m_run.env.inputIsTerminal;
    // With an open agent vault, one --secret and piped input, the first line goes to
    // readUnlockSecret and the second to the loop below. With no --secret nothing is read here and
    // the password stays empty.
    if (!m_run.env.vaultStaysOpen || (passwordLineFirst && !secretFields.isEmpty())) {
        QCoro::Task<std::optional<crypto::SecretBytes>> reading = readUnlockSecret();
        password = co_await reading;
        // An empty result carries no reason of its own: the exit status is the one in
        // m_run.status, here and after the other helpers that return nothing.
        if (!password)
            co_return m_run.status;
    }
    for (const QString& field : secretFields) {
        QCoro::Task<std::optional<QString>> reading =
            readSecretText(field + QStringLiteral(": "), QStringLiteral("value of %1").arg(field));
        const std::optional<QString> value = co_await reading;
        if (!value)
            co_return m_run.status;
        if (const std::optional<QString> refused = invalidFieldValue(field, *value))
            co_return output().invalidInput(*refused);
        // Kept until the item to change is known. A field named twice is read twice, and both
        // values are applied in the order given.
        secrets.append({field, *value});
    }

    // The password is moved away here and must not be used after this line.
    QCoro::Task<std::shared_ptr<engine::VaultEngine>> opening = openVault(std::move(password));
    std::shared_ptr<engine::VaultEngine> vault = co_await opening;
    if (!vault)
        co_return m_run.status;

    // For a new item this stays empty and baseVersion stays 0, which skips the comparison below
    // and tells validateItem that there is no earlier record.
    std::optional<engine::Item> stored;
    qint64 baseVersion = 0;
    engine::Item edit;
    if (id) {
        QCoro::Task<std::optional<QString>> resolving = resolveItem(*vault, *id);
        const std::optional<QString> resolved = co_await resolving;
        if (!resolved) {
            closeVault(*vault);
            co_return m_run.status;
        }
        // From here on the id is the resolved one, no longer what the user typed; the read, the
        // save and the output all depend on that.
        id = *resolved;
        const std::optional<engine::ItemDetail> detail = co_await vault->item(*id);
        if (!detail) {
            closeVault(*vault);
            co_return output().fail(QStringLiteral("not_found"));
        }
        stored = detail->item;
        baseVersion = detail->version;
        edit = detail->item;
    } else {
        // Repeats the default of AddCommand, which looked at the kind but did not pass it on.
        edit = engine::blankItem(engine::parseItemKind(given.value(QStringLiteral("kind")).value_or(QString()))
                                     .value_or(engine::ItemKind::Login));
    }
    for (const auto& [option, key] : plainFieldOptions()) {
        // Stored as the save would store it, so that an expiry given in another spelling is no change.
        if (const std::optional<QString> value = given.value(option))
            edit.setField(key, key == QStringLiteral("expiry") ? engine::normalizeExpiry(*value) : *value);
    }
    // With neither option the item keeps its mark. Both together were refused above, so the
    // presence of --favorite alone decides between true and false.
    if (given.has(QStringLiteral("favorite")) || given.has(QStringLiteral("no-favorite")))
        edit.setField(QStringLiteral("favorite"), given.has(QStringLiteral("favorite")));
    if (const std::optional<QString> wanted = given.value(QStringLiteral("section"))) {
        // An empty name takes the item out of its section.
        std::optional<QString> section = QString();
        // The outer optional means "found" and the string inside is the id: a set but empty string
        // stands for no section, while an empty optional from matchSection means the name is
        // unknown.
        if (!wanted->isEmpty()) {
            const crypto::SectionList sections = co_await vault->sections();
            section = matchSection(sections, *wanted);
        }
        if (!section) {
            closeVault(*vault);
            co_return output().noSuchSection(*wanted);
        }
        edit.setField(QStringLiteral("folderId"), *section);
    }
    for (const auto& [field, value] : std::as_const(secrets))
        edit.setField(field, value);
    // Applied after the secrets, so --generate wins over a password given with --secret.
    if (given.has(QStringLiteral("generate")))
        edit.setField(QStringLiteral("password"), crypto::quickPassword(QString()));

    // The comparison must come after all options are applied. Giving an item the name it already
    // has ends here, with success and no save.
    if (stored && edit == *stored) {
        // Saving would still take a new version and reach every other device for nothing.
        closeVault(*vault);
        if (json())
            output().printJson(QJsonObject{{QStringLiteral("id"), *id}, {QStringLiteral("changed"), false}});
        else
            out() << "Nothing changed.\n";
        co_return ExitOk;
    }
    // What gets saved is the data this check returns, not the edit itself, and that data is read
    // only once the check is ok.
    const engine::ItemValidation checked = engine::validateItem(edit, stored);
    if (!checked.ok) {
        closeVault(*vault);
        co_return output().reportError(
            QStringLiteral("invalid_field"),
            QStringLiteral("The item's %1 is not valid.").arg(checked.field.value_or(QStringLiteral("record"))),
            ExitRefused);
    }
    const std::optional<QString> target = given.value(QStringLiteral("vault"));
    const engine::Item data = *checked.data;
    const engine::ItemWriteResult result = co_await vault->saveItem(id, data, baseVersion, target);
    // Closed before the result is looked at, so that a failed save and a good one both leave the
    // vault closed.
    closeVault(*vault);
    if (!result.ok)
        co_return output().fail(result.error);
    if (json())
        output().printJson(QJsonObject{{QStringLiteral("id"), result.id}, {QStringLiteral("changed"), true}});
    else
        out() << result.id << '\n';
    co_return ExitOk;
}

} // namespace tamrel::cli
