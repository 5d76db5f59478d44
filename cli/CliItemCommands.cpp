// Reading and writing items.

#include "cli/CliApp.h"
#include "cli/CliCommandTable.h"
#include "cli/InputChecks.h"
#include "cli/ItemReference.h"
#include "cli/JsonArrayWriter.h"
#include "cli/TerminalText.h"

#include "crypto/GeneratorOptions.h"
#include "crypto/Totp.h"
#include "engine/ItemFields.h"
#include "engine/ItemRecord.h"

#include <QCollator>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace tamrel::cli {
namespace {

// Carries out the item commands of the command line: listing, showing, copying, one-time codes,
// adding, editing and deleting. A command checks its arguments first, then opens the vault through
// openVault, turns the typed id, id start or name into one full id with resolveItem, and does its
// work. The commands that only read one item share readItem, which gives the vault back before
// anything is printed; add and edit both end in writeItem. Failures travel as an exit status,
// either returned directly or written through an exitStatus pointer beside an empty result, so a
// caller returns that status unchanged.
const QString kMask = QStringLiteral("••••••••");
const QString kTotpSecret = QStringLiteral("totpSecret");

// An item as JSON in the words of the command line: its section id under "section", never "folderId".
QJsonObject withSectionWord(QJsonObject item)
{
    // Without this check, take() on an item that has no folderId would add a "section" key holding
    // an undefined value's leftovers to the logic; an item without one passes through unchanged.
    if (item.contains(QStringLiteral("folderId")))
        item.insert(QStringLiteral("section"), item.take(QStringLiteral("folderId")));
    return item;
}

// The fields `show` prints for an item of `kind`: its layout, and a login's one-time code secret.
QList<std::pair<QString, bool>> shownFields(const QString& kind)
{
    // The bool of each pair says whether the field is secret, which show uses to mask it in text
    // and drop it from JSON.
    QList<std::pair<QString, bool>> fields;
    for (const engine::ItemField& field : engine::fieldsForKind(kind))
        fields.append({field.key.toString(), field.secret});
    // The code secret is appended by hand and flagged secret, so for a login it is masked like the
    // layout's own secret fields.
    if (kind == QStringLiteral("login"))
        fields.append({kTotpSecret, true});
    return fields;
}

// The rank is the level's position in importanceLevels(). indexOf gives -1 for an unknown or empty
// level, and the lower bound of 0 makes such an item rank with the first level instead of below
// it.
int importanceRank(const QString& level)
{
    return std::max<qsizetype>(0, engine::importanceLevels().indexOf(level));
}

// Option name → item field key, for the plain (not secret) fields.
const QList<std::pair<QString, QString>>& plainFieldOptions()
{
    // writeItem walks this table twice, once to check the given values and once to store them, so
    // an option added here gets both. The two names differ where the option has a hyphen:
    // "bank-name" is stored as "bankName".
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

// Wrong --kind and --sort values are refused before the vault is opened, so a typing mistake costs
// no unlocking. Items and the wanted section are fetched while the vault is open; filtering,
// sorting and printing then work on the local copies.
QCoro::Task<int> CliApp::list(Context context)
{
    const CliArguments& arguments = context.arguments;
    const QString kind = arguments.value(QStringLiteral("kind")).value_or(QString());
    const QString sort = arguments.value(QStringLiteral("sort")).value_or(QStringLiteral("default"));
    if (!kind.isEmpty() && !engine::itemKinds().contains(kind))
        co_return invalidInput(QStringLiteral("--kind takes login, card or bank"));
    if (sort != QStringLiteral("default") && sort != QStringLiteral("date") && sort != QStringLiteral("importance"))
        co_return invalidInput(QStringLiteral("--sort takes default, date or importance"));

    int exitStatus = ExitOk;
    std::shared_ptr<engine::VaultEngine> vault = co_await openVault(context, &exitStatus);
    if (!vault)
        co_return exitStatus;
    QList<engine::ItemSummary> items = co_await vault->items();
    // Stays empty when --section was not given, and the filter below then lets items of every
    // section through. A name that matches nothing ends the command instead, so a misspelt section
    // is not mistaken for an empty one.
    std::optional<QString> section;
    if (const std::optional<QString> wanted = arguments.value(QStringLiteral("section"))) {
        const crypto::SectionList sections = co_await vault->sections();
        section = matchSection(sections, *wanted);
        if (!section) {
            closeVault(*vault);
            co_return noSuchSection(*wanted);
        }
    }
    closeVault(*vault);

    // Folded once here rather than for each item; matchesSearch is handed the folded text.
    const QString search = engine::foldForSearch(arguments.value(QStringLiteral("search")).value_or(QString()));
    const bool sharedOnly = arguments.has(QStringLiteral("shared"));
    // The filters add up: an item is dropped as soon as one given condition fails. With --kind
    // card --shared, a login goes because of its kind, and a card goes if it has no vault name.
    // Section ids are compared without regard to case.
    items.removeIf([&](const engine::ItemSummary& item) {
        return (!kind.isEmpty() && item.kind != kind) || (sharedOnly && !item.vault) ||
               (section && item.folderId.compare(*section, Qt::CaseInsensitive) != 0) ||
               (!search.isEmpty() && !item.matchesSearch(search));
    });
    // The engine gives the list by name; the other orders keep that as the tie-breaker.
    if (sort == QStringLiteral("date"))
        std::stable_sort(items.begin(), items.end(),
                         [](const auto& a, const auto& b) { return a.updatedAt > b.updatedAt; });
    else if (sort == QStringLiteral("importance"))
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
            // The higher rank comes first. Since the sort is stable, two items of equal rank, say
            // 2 and 2, keep the order by name in which they arrived.
            return importanceRank(a.importance) > importanceRank(b.importance);
        });

    if (context.json) {
        JsonArrayWriter array(m_out);
        for (const engine::ItemSummary& item : std::as_const(items))
            array.append(withSectionWord(item.toJson()));
        array.finish();
        co_return ExitOk;
    }
    // Everything here may come from another member of a shared collection or from the server.
    for (const engine::ItemSummary& item : std::as_const(items)) {
        // The kind is padded to five characters, the length of "login", so that "card" and "bank"
        // leave the names in the same column.
        m_out << terminalSafe(item.id) << "  " << terminalSafe(item.kind).leftJustified(5) << "  "
              << terminalSafe(item.name);
        if (!item.subtitle.isEmpty())
            m_out << "  (" << terminalSafe(item.subtitle) << ')';
        if (!item.last4.isEmpty())
            m_out << "  •••• " << terminalSafe(item.last4);
        // Only an item with a vault name gets the bracket, and "read-only" appears inside it, as
        // in "[Family, read-only]", when the item cannot be edited.
        if (item.vault)
            m_out << "  [" << terminalSafe(*item.vault) << (item.editable ? "" : ", read-only") << ']';
        m_out << '\n';
    }
    co_return ExitOk;
}

// Finds the one item that the typed text means. On success it returns the full id and leaves
// exitStatus alone; otherwise it has reported the error, set exitStatus and returns nothing. It
// does not close the vault, so the caller must do that on both outcomes. The references and
// pointers have to stay valid until the task has finished.
QCoro::Task<std::optional<QString>> CliApp::resolveItem(engine::VaultEngine& vault, const QString& wanted,
                                                        int* exitStatus, QString* updatedAt)
{
    const QList<engine::ItemSummary> items = co_await vault.items();
    const ItemMatch match = matchItem(items, wanted);
    if (match.id) {
        // Taken from the list summary that was just fetched, for callers that pass a pointer. It
        // is not written when the match fails.
        if (updatedAt) {
            const auto found = std::find_if(items.begin(), items.end(),
                                            [&match](const engine::ItemSummary& item) { return item.id == *match.id; });
            *updatedAt = found != items.end() ? found->updatedAt : QString();
        }
        co_return std::optional<QString>(*match.id);
    }
    // No id and no candidates means nothing fitted; no id but some candidates means the text was
    // ambiguous. The two get different statuses, 5 and 11, so a script can tell them apart.
    if (match.candidates.isEmpty()) {
        *exitStatus =
            reportError(QStringLiteral("not_found"),
                        QStringLiteral("No item has the id, id start or name \"%1\".").arg(wanted), ExitNotFound);
        co_return std::nullopt;
    }
    QJsonArray candidates;
    for (const engine::ItemSummary& item : match.candidates)
        candidates.append(QJsonObject{{QStringLiteral("id"), item.id},
                                      {QStringLiteral("kind"), item.kind},
                                      {QStringLiteral("name"), item.name},
                                      {QStringLiteral("subtitle"), item.subtitle}});
    *exitStatus = reportError(
        QStringLiteral("ambiguous"),
        QStringLiteral("\"%1\" fits %2 items; name one by its id:").arg(wanted).arg(match.candidates.size()),
        ExitAmbiguous, {{QStringLiteral("candidates"), candidates}});
    // With JSON output the candidates are already part of the error object. In text mode they are
    // listed on the error stream, which keeps standard output free of anything a script might read
    // as a result.
    if (!m_json) {
        // Everything here may come from another member of a shared collection.
        for (const engine::ItemSummary& item : match.candidates) {
            m_err << "  " << terminalSafe(item.id) << "  " << terminalSafe(item.kind).leftJustified(5) << "  "
                  << terminalSafe(item.name);
            if (!item.subtitle.isEmpty())
                m_err << "  (" << terminalSafe(item.subtitle) << ')';
            m_err << '\n';
        }
        m_err.flush();
    }
    co_return std::nullopt;
}

// Opens the vault, resolves the item, reads it and closes the vault again. An empty result means
// that exitStatus holds the reason; the detail returned is a copy the caller can use after the
// closing.
QCoro::Task<std::optional<engine::ItemDetail>> CliApp::readItem(const Context& context, const QString& wanted,
                                                                int* exitStatus, QString* updatedAt)
{
    std::shared_ptr<engine::VaultEngine> vault = co_await openVault(context, exitStatus);
    if (!vault)
        co_return std::nullopt;
    const std::optional<QString> id = co_await resolveItem(*vault, wanted, exitStatus, updatedAt);
    std::optional<engine::ItemDetail> detail;
    if (id) {
        const QString found = *id;
        detail = co_await vault->item(found);
        // The id came from the list, but the item is fetched in a second step, which can still
        // come back empty. Without setting the status here, the caller would return the ExitOk it
        // started with.
        if (!detail)
            *exitStatus = fail(QStringLiteral("not_found"));
    }
    closeVault(*vault);
    co_return detail;
}

QCoro::Task<int> CliApp::show(Context context)
{
    const QString wanted = context.arguments.positional(0);
    if (wanted.isEmpty() || context.arguments.positionals().size() > 1)
        co_return usage(QStringLiteral("show takes one item"));
    int exitStatus = ExitOk;
    QString updatedAt;
    const std::optional<engine::ItemDetail> detail = co_await readItem(context, wanted, &exitStatus, &updatedAt);
    if (!detail)
        co_return exitStatus;

    const QJsonObject data = detail->data;
    if (const std::optional<QString> field = context.arguments.value(QStringLiteral("field"))) {
        // A missing key and a value that is not text, such as the true or false of "favorite", are
        // refused alike. An empty string is still text and is printed as an empty line.
        if (!data.value(*field).isString())
            co_return usage(QStringLiteral("the item has no text field %1").arg(*field));
        const QString value = data.value(*field).toString();
        if (context.json)
            printJson(QJsonObject{{*field, value}});
        else
            m_out << terminalSafe(value,
                                  *field == QStringLiteral("notes") ? TerminalText::Multiline : TerminalText::Line)
                  << '\n';
        co_return ExitOk;
    }
    const bool reveal = context.arguments.has(QStringLiteral("reveal"));
    // A record whose kind is missing or not text is laid out as a login.
    const QList<std::pair<QString, bool>> fields =
        shownFields(data.value(QStringLiteral("kind")).toString(QStringLiteral("login")));
    if (context.json) {
        QJsonObject json = withSectionWord(detail->toJson());
        json.insert(QStringLiteral("updatedAt"), updatedAt); // as list --json gives it
        // A masked secret is left out, never replaced by placeholder characters a script could take for it.
        QJsonObject shown = withSectionWord(data);
        if (!reveal) {
            for (const auto& [key, secret] : fields) {
                if (secret)
                    shown.remove(key);
            }
        }
        // insert() replaces an existing key, so the filtered object takes the place of any "data"
        // that toJson() supplied. Leaving this out could let masked secrets through.
        json.insert(QStringLiteral("data"), shown);
        printJson(json);
        co_return ExitOk;
    }
    m_out << "id: " << terminalSafe(detail->id) << '\n';
    for (const auto& [key, secret] : fields) {
        // Anything that is not text reads as an empty string here and is skipped. A mask therefore
        // tells that a secret is present, and its fixed eight characters do not give away the
        // length.
        const QString value = data.value(key).toString();
        if (value.isEmpty())
            continue;
        const TerminalText kind = key == QStringLiteral("notes") ? TerminalText::Multiline : TerminalText::Line;
        m_out << key << ": " << (secret && !reveal ? kMask : terminalSafe(value, kind)) << '\n';
    }
    if (detail->vault)
        m_out << "vault: " << terminalSafe(*detail->vault) << (detail->editable ? "" : " (read-only)") << '\n';
    m_out << "version: " << detail->version << '\n';
    co_return ExitOk;
}

// The field name is checked before the vault is opened. "totp" is not a stored field: it stands
// for the code computed from the item's secret at this moment, while other names are read from the
// item directly.
QCoro::Task<int> CliApp::copy(Context context)
{
    const QString wanted = context.arguments.positional(0);
    const QString field = context.arguments.positional(1);
    if (wanted.isEmpty() || field.isEmpty() || context.arguments.positionals().size() > 2)
        co_return usage(QStringLiteral("copy takes an item and a field name"));
    if (!copyableFields().contains(field))
        co_return usage(QStringLiteral("copy takes one of the fields %1").arg(copyableFields().join(u", ")));
    int exitStatus = ExitOk;
    const std::optional<engine::ItemDetail> detail = co_await readItem(context, wanted, &exitStatus);
    if (!detail)
        co_return exitStatus;
    QString value;
    if (field == QStringLiteral("totp")) {
        const std::optional<crypto::totp::Parameters> parameters =
            crypto::totp::parseSecret(detail->data.value(kTotpSecret).toString());
        if (!parameters)
            co_return reportError(QStringLiteral("no_totp"),
                                  QStringLiteral("The item has no usable one-time code secret."), ExitNotFound);
        value = crypto::totp::code(*parameters, currentTime());
    } else {
        value = detail->data.value(field).toString();
    }
    // Catches a field the item does not have as well as one left blank, since both read as an
    // empty string. The clipboard then keeps what it held.
    if (value.isEmpty())
        co_return reportError(QStringLiteral("empty_field"), QStringLiteral("The item's %1 is empty.").arg(field),
                              ExitNotFound);
    // A returned text is the reason for failure; an empty optional means the copy succeeded.
    if (const std::optional<QString> error = m_env.copyToClipboard(value))
        co_return reportError(QStringLiteral("copy_failed"),
                              errorText(QStringLiteral("copy_failed"), {}) + u' ' + *error, ExitNoDisplay);
    // The 30 seconds are written out in both forms of the answer and do not come from
    // copyToClipboard, so a change to the clearing time has to be repeated here.
    if (context.json)
        printJson(QJsonObject{{QStringLiteral("copied"), field}, {QStringLiteral("clearsAfterSeconds"), 30}});
    else
        m_out << "Copied " << terminalSafe(field) << "; the clipboard clears in 30 seconds.\n";
    co_return ExitOk;
}

QCoro::Task<int> CliApp::totp(Context context)
{
    const QString wanted = context.arguments.positional(0);
    if (wanted.isEmpty() || context.arguments.positionals().size() > 1)
        co_return usage(QStringLiteral("totp takes one item"));
    int exitStatus = ExitOk;
    const std::optional<engine::ItemDetail> detail = co_await readItem(context, wanted, &exitStatus);
    if (!detail)
        co_return exitStatus;
    const std::optional<crypto::totp::Parameters> parameters =
        crypto::totp::parseSecret(detail->data.value(kTotpSecret).toString());
    if (!parameters)
        co_return reportError(QStringLiteral("no_totp"), QStringLiteral("The item has no usable one-time code secret."),
                              ExitNotFound);
    // One clock reading serves both calls, so the code and its remaining time belong to the same
    // period. With a 30-second period, reading at 59 and again at 60 would pair the old code with
    // a full 30 seconds.
    const qint64 now = currentTime();
    const QString code = crypto::totp::code(*parameters, now);
    const qint64 left = crypto::totp::secondsLeft(*parameters, now);
    if (context.json)
        printJson(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("secondsLeft"), left}});
    else
        m_out << code << "  (" << left << " s left)\n";
    co_return ExitOk;
}

QCoro::Task<int> CliApp::add(Context context)
{
    if (!context.arguments.positionals().isEmpty())
        co_return usage(QStringLiteral("add takes options only"));
    const QString kind = context.arguments.value(QStringLiteral("kind")).value_or(QStringLiteral("login"));
    if (!engine::itemKinds().contains(kind))
        co_return invalidInput(QStringLiteral("--kind takes login, card or bank"));
    // An empty id tells writeItem to create an item instead of editing one.
    const std::optional<QString> none;
    co_return co_await writeItem(context, none);
}

QCoro::Task<int> CliApp::edit(Context context)
{
    const QString id = context.arguments.positional(0);
    if (id.isEmpty() || context.arguments.positionals().size() > 1)
        co_return usage(QStringLiteral("edit takes one item"));
    // Named first (docs/coroutines.md).
    const std::optional<QString> existing = id;
    co_return co_await writeItem(context, existing);
}

// Shared by add, with an empty id, and edit, with the typed reference. It checks the options,
// reads the secrets, opens the vault, builds the complete record, and saves it only if it differs
// and is valid. Returns before openVault need no cleanup; those after it must close the vault
// first.
QCoro::Task<int> CliApp::writeItem(Context context, std::optional<QString> id)
{
    const CliArguments& arguments = context.arguments;
    // Secrets are read before anything else, so standard input holds them in a fixed order after the
    // master password.
    const QStringList secretFields = arguments.values(QStringLiteral("secret"));
    // Checked before any input is read, so a wrong field name does not consume lines meant for
    // something else.
    for (const QString& field : secretFields) {
        if (!secretFieldNames().contains(field))
            co_return usage(QStringLiteral("--secret takes %1").arg(secretFieldNames().join(u", ")));
    }
    for (const auto& [option, key] : plainFieldOptions()) {
        if (const std::optional<QString> value = arguments.value(option)) {
            if (const std::optional<QString> refused = invalidFieldValue(key, *value))
                co_return invalidInput(*refused);
        }
    }
    if (arguments.has(QStringLiteral("favorite")) && arguments.has(QStringLiteral("no-favorite")))
        co_return usage(QStringLiteral("--favorite and --no-favorite exclude each other"));
    QList<std::pair<QString, QString>> secrets;
    int exitStatus = ExitOk;
    std::optional<crypto::SecretBytes> password;
    // The agent's vault is open already and needs no password; but when secrets follow and a command without
    // the agent would read the password from standard input, its line is still taken, so that the secrets
    // after it are read as the script meant them (and the master password never becomes an item's secret).
    const bool passwordLineFirst = context.passwordStdin || !m_env.inputIsTerminal;
    // Example with an agent and piped input "master", "hunter2" and one --secret password: the
    // first line is taken as the master password and "hunter2" becomes the secret. With the agent
    // at a terminal, or with no secrets to read, this step is skipped and password stays empty.
    if (!m_env.vaultStaysOpen || (passwordLineFirst && !secretFields.isEmpty())) {
        QCoro::Task<std::optional<crypto::SecretBytes>> reading = readUnlockSecret(context, &exitStatus);
        password = co_await reading;
        if (!password)
            co_return exitStatus;
    }
    // Values are read in the order the --secret options were given, one per option, and each is
    // checked before the next is asked for.
    for (const QString& field : secretFields) {
        QCoro::Task<std::optional<QString>> reading = readSecretText(
            field + QStringLiteral(": "), QStringLiteral("value of %1").arg(field), context, &exitStatus);
        const std::optional<QString> value = co_await reading;
        if (!value)
            co_return exitStatus;
        if (const std::optional<QString> refused = invalidFieldValue(field, *value))
            co_return invalidInput(*refused);
        secrets.append({field, *value});
    }

    QCoro::Task<std::shared_ptr<engine::VaultEngine>> opening = openVault(context, &exitStatus, std::move(password));
    std::shared_ptr<engine::VaultEngine> vault = co_await opening;
    if (!vault)
        co_return exitStatus;

    // stored stays empty for a new item, which is how the later steps tell an addition from an
    // edit; baseVersion then stays 0.
    std::optional<QJsonObject> stored;
    qint64 baseVersion = 0;
    QJsonObject edit;
    if (id) {
        const std::optional<QString> resolved = co_await resolveItem(*vault, *id, &exitStatus);
        if (!resolved) {
            closeVault(*vault);
            co_return exitStatus;
        }
        // The typed text may be a name or the start of an id, so it is replaced by the full id
        // that the read and the save below need.
        id = *resolved;
        const std::optional<engine::ItemDetail> detail = co_await vault->item(*id);
        if (!detail) {
            closeVault(*vault);
            co_return fail(QStringLiteral("not_found"));
        }
        stored = detail->data;
        baseVersion = detail->version;
        // Starting from the whole stored record carries over the fields no option mentions;
        // starting from a blank one would lose them on saving.
        edit = detail->data;
    } else {
        edit = engine::blankItem(arguments.value(QStringLiteral("kind")).value_or(QStringLiteral("login")));
    }
    for (const auto& [option, key] : plainFieldOptions()) {
        // Stored as the save would store it, so that an expiry given in another spelling is no change.
        if (const std::optional<QString> value = arguments.value(option))
            edit.insert(key, key == QStringLiteral("expiry") ? engine::normalizeExpiry(*value) : *value);
    }
    // With neither option the stored mark is left as it is. Both together were refused above, so
    // the presence of --favorite alone decides between true and false.
    if (arguments.has(QStringLiteral("favorite")) || arguments.has(QStringLiteral("no-favorite")))
        edit.insert(QStringLiteral("favorite"), arguments.has(QStringLiteral("favorite")));
    if (const std::optional<QString> wanted = arguments.value(QStringLiteral("section"))) {
        // An empty name takes the item out of its section.
        std::optional<QString> section = QString();
        if (!wanted->isEmpty()) {
            const crypto::SectionList sections = co_await vault->sections();
            section = matchSection(sections, *wanted);
        }
        // An empty optional means no section matched, whereas an optional holding an empty string
        // is the request to leave the section and passes this check.
        if (!section) {
            closeVault(*vault);
            co_return noSuchSection(*wanted);
        }
        edit.insert(QStringLiteral("folderId"), *section);
    }
    // A field named twice with --secret ends up with the value read last, because each insert
    // replaces the one before.
    for (const auto& [field, value] : std::as_const(secrets))
        edit.insert(field, value);
    // Runs after the secrets are stored, so a generated password replaces one given through
    // --secret.
    if (arguments.has(QStringLiteral("generate")))
        edit.insert(QStringLiteral("password"), crypto::quickPassword(QString()));

    // The whole record is compared, so options that repeat the stored values count as no change. A
    // new item has nothing stored and goes on to validation.
    if (stored && edit == *stored) {
        // Saving would still take a new version and reach every other device for nothing.
        closeVault(*vault);
        if (context.json)
            printJson(QJsonObject{{QStringLiteral("id"), *id}, {QStringLiteral("changed"), false}});
        else
            m_out << "Nothing changed.\n";
        co_return ExitOk;
    }
    // Validation sees the stored record as well as the new one. What is saved is the data it
    // returns, not edit itself.
    const engine::ItemValidation checked = engine::validateItem(edit, stored);
    if (!checked.ok) {
        closeVault(*vault);
        co_return reportError(
            QStringLiteral("invalid_field"),
            QStringLiteral("The item's %1 is not valid.").arg(checked.field.value_or(QStringLiteral("record"))),
            ExitRefused);
    }
    const std::optional<QString> target = arguments.value(QStringLiteral("vault"));
    const QJsonObject data = checked.data;
    // baseVersion is the version this edit started from and goes along with the change, so the
    // save refers to the state that was read, not to whatever is current.
    const engine::ItemWriteResult result = co_await vault->saveItem(id, data, baseVersion, target);
    closeVault(*vault);
    if (!result.ok)
        co_return fail(result.error);
    if (context.json)
        printJson(QJsonObject{{QStringLiteral("id"), result.id}, {QStringLiteral("changed"), true}});
    else
        m_out << result.id << '\n';
    co_return ExitOk;
}

// Reads the item before deleting it, both for the name in the question and for the version that
// the deletion is tied to.
QCoro::Task<int> CliApp::remove(Context context)
{
    const QString wanted = context.arguments.positional(0);
    if (wanted.isEmpty() || context.arguments.positionals().size() > 1)
        co_return usage(QStringLiteral("rm takes one item"));
    int exitStatus = ExitOk;
    std::shared_ptr<engine::VaultEngine> vault = co_await openVault(context, &exitStatus);
    if (!vault)
        co_return exitStatus;
    const std::optional<QString> id = co_await resolveItem(*vault, wanted, &exitStatus);
    if (!id) {
        closeVault(*vault);
        co_return exitStatus;
    }
    const QString found = *id;
    const std::optional<engine::ItemDetail> detail = co_await vault->item(found);
    if (!detail) {
        closeVault(*vault);
        co_return fail(QStringLiteral("not_found"));
    }
    const QString itemId = detail->id;
    // Taken before the question is asked, so the deletion names the version the user was asked
    // about even if the answer takes a while.
    const qint64 version = detail->version;
    // Asked only of someone at a terminal: a script has no one to answer, and says what it means.
    if (m_env.inputIsTerminal && !context.arguments.has(QStringLiteral("yes"))) {
        QCoro::Task<TypedAnswer> asking = m_env.readLine(
            QStringLiteral("Delete \"%1\"? [y/N] ").arg(terminalSafe(detail->data.value(u"name").toString())));
        const TypedAnswer answer = co_await asking;
        if (answer.locked)
            co_return fail(QStringLiteral("locked"));
        // End of input gives no bytes and counts as an empty answer. After trimming and lowering,
        // " Yes " is accepted, while a bare Enter or "ye" cancels with status 1.
        const QString typed = answer.bytes ? QString::fromUtf8(answer.bytes->view()).trimmed().toLower() : QString();
        if (typed != QStringLiteral("y") && typed != QStringLiteral("yes")) {
            closeVault(*vault);
            co_return reportError(QStringLiteral("cancelled"), QStringLiteral("Nothing was deleted."), ExitError);
        }
    }
    const engine::ItemWriteResult result = co_await vault->deleteItem(itemId, version);
    closeVault(*vault);
    if (!result.ok)
        co_return fail(result.error);
    if (context.json)
        printJson(QJsonObject{{QStringLiteral("deleted"), itemId}});
    else
        m_out << "Deleted " << itemId << ".\n";
    co_return ExitOk;
}

} // namespace tamrel::cli
