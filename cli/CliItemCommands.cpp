// Reading and writing items.

#include "cli/CliApp.h"
#include "cli/TerminalText.h"

#include "crypto/GeneratorOptions.h"
#include "engine/ItemFields.h"
#include "engine/ItemRecord.h"

#include <QCollator>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace tamrel::cli {
namespace {

const QString kMask = QStringLiteral("••••••••");

int importanceRank(const QString& level)
{
    return std::max<qsizetype>(0, engine::importanceLevels().indexOf(level));
}

// The section a --section option names: by id, or by name without regard to letter case.
std::optional<QString> sectionIdFor(const crypto::SectionList& sections, const QString& wanted)
{
    for (const crypto::Section& section : sections) {
        if (section.id.compare(wanted, Qt::CaseInsensitive) == 0 ||
            section.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return section.id;
    }
    return std::nullopt;
}

bool matchesSearch(const engine::ItemSummary& item, const QString& search)
{
    return item.name.contains(search, Qt::CaseInsensitive) || item.subtitle.contains(search, Qt::CaseInsensitive) ||
           item.url.contains(search, Qt::CaseInsensitive);
}

// Option name → item field key, for the plain (not secret) fields.
const QList<std::pair<QString, QString>>& plainFieldOptions()
{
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

QCoro::Task<int> CliApp::list(Context context)
{
    const CliArguments& arguments = context.arguments;
    const QString kind = arguments.value(QStringLiteral("kind")).value_or(QString());
    const QString sort = arguments.value(QStringLiteral("sort")).value_or(QStringLiteral("default"));
    if (!kind.isEmpty() && !engine::itemKinds().contains(kind))
        co_return usage(QStringLiteral("--kind takes login, card or bank"));
    if (sort != QStringLiteral("default") && sort != QStringLiteral("date") && sort != QStringLiteral("importance"))
        co_return usage(QStringLiteral("--sort takes default, date or importance"));

    int exitStatus = ExitOk;
    std::unique_ptr<engine::VaultEngine> vault = co_await openVault(context, &exitStatus);
    if (!vault)
        co_return exitStatus;
    QList<engine::ItemSummary> items = co_await vault->items();
    std::optional<QString> section;
    if (const std::optional<QString> wanted = arguments.value(QStringLiteral("section"))) {
        const crypto::SectionList sections = co_await vault->sections();
        section = sectionIdFor(sections, *wanted);
        if (!section) {
            vault->lock();
            co_return failSection(QStringLiteral("not_found"));
        }
    }
    vault->lock();

    const QString search = arguments.value(QStringLiteral("search")).value_or(QString());
    const bool sharedOnly = arguments.has(QStringLiteral("shared"));
    items.removeIf([&](const engine::ItemSummary& item) {
        return (!kind.isEmpty() && item.kind != kind) || (sharedOnly && !item.vault) ||
               (section && item.folderId.compare(*section, Qt::CaseInsensitive) != 0) ||
               (!search.isEmpty() && !matchesSearch(item, search));
    });
    // The engine gives the list by name; the other orders keep that as the tie-breaker.
    if (sort == QStringLiteral("date"))
        std::stable_sort(items.begin(), items.end(),
                         [](const auto& a, const auto& b) { return a.updatedAt > b.updatedAt; });
    else if (sort == QStringLiteral("importance"))
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
            return importanceRank(a.importance) > importanceRank(b.importance);
        });

    if (context.json) {
        QJsonArray array;
        for (const engine::ItemSummary& item : std::as_const(items))
            array.append(item.toJson());
        printJson(array);
        co_return ExitOk;
    }
    // Everything here may come from another member of a shared collection or from the server.
    for (const engine::ItemSummary& item : std::as_const(items)) {
        m_out << terminalSafe(item.id) << "  " << terminalSafe(item.kind).leftJustified(5) << "  "
              << terminalSafe(item.name);
        if (!item.subtitle.isEmpty())
            m_out << "  (" << terminalSafe(item.subtitle) << ')';
        if (!item.last4.isEmpty())
            m_out << "  •••• " << terminalSafe(item.last4);
        if (item.vault)
            m_out << "  [" << terminalSafe(*item.vault) << (item.editable ? "" : ", read-only") << ']';
        m_out << '\n';
    }
    co_return ExitOk;
}

QCoro::Task<std::optional<engine::ItemDetail>> CliApp::readItem(const Context& context, const QString& id,
                                                                int* exitStatus)
{
    std::unique_ptr<engine::VaultEngine> vault = co_await openVault(context, exitStatus);
    if (!vault)
        co_return std::nullopt;
    std::optional<engine::ItemDetail> detail = co_await vault->item(id);
    vault->lock();
    if (!detail)
        *exitStatus = fail(QStringLiteral("not_found"));
    co_return detail;
}

QCoro::Task<int> CliApp::show(Context context)
{
    const QString id = context.arguments.positional(0);
    if (id.isEmpty())
        co_return usage(QStringLiteral("show takes an item id"));
    int exitStatus = ExitOk;
    const std::optional<engine::ItemDetail> detail = co_await readItem(context, id, &exitStatus);
    if (!detail)
        co_return exitStatus;

    const QJsonObject data = detail->data;
    if (const std::optional<QString> field = context.arguments.value(QStringLiteral("field"))) {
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
    const QList<engine::ItemField> fields =
        engine::fieldsForKind(data.value(QStringLiteral("kind")).toString(QStringLiteral("login")));
    if (context.json) {
        QJsonObject json = detail->toJson();
        QJsonObject shown = data;
        for (const engine::ItemField& field : fields) {
            if (field.secret && !reveal && !shown.value(field.key.toString()).toString().isEmpty())
                shown.insert(field.key.toString(), kMask);
        }
        shown.remove(QStringLiteral("totpSecret"));
        json.insert(QStringLiteral("data"), shown);
        printJson(json);
        co_return ExitOk;
    }
    m_out << "id: " << terminalSafe(detail->id) << '\n';
    for (const engine::ItemField& field : fields) {
        const QString value = data.value(field.key.toString()).toString();
        if (value.isEmpty())
            continue;
        const TerminalText kind = field.key == QStringLiteral("notes") ? TerminalText::Multiline : TerminalText::Line;
        m_out << field.key << ": " << (field.secret && !reveal ? kMask : terminalSafe(value, kind)) << '\n';
    }
    if (detail->vault)
        m_out << "vault: " << terminalSafe(*detail->vault) << (detail->editable ? "" : " (read-only)") << '\n';
    m_out << "version: " << detail->version << '\n';
    co_return ExitOk;
}

QCoro::Task<int> CliApp::copy(Context context)
{
    const QString id = context.arguments.positional(0);
    const QString field = context.arguments.positional(1);
    if (id.isEmpty() || field.isEmpty())
        co_return usage(QStringLiteral("copy takes an item id and a field name"));
    int exitStatus = ExitOk;
    const std::optional<engine::ItemDetail> detail = co_await readItem(context, id, &exitStatus);
    if (!detail)
        co_return exitStatus;
    const engine::ItemField* layout = engine::fieldSpec(field);
    const QString value = detail->data.value(field).toString();
    if (!layout || !layout->copy || value.isEmpty())
        co_return usage(QStringLiteral("%1 has nothing to copy").arg(field));
    if (const std::optional<QString> error = m_env.copyToClipboard(value)) {
        m_err << "copy_failed: " << errorText(QStringLiteral("copy_failed"), {}) << ' ' << *error << '\n';
        co_return ExitNoDisplay;
    }
    m_out << "Copied " << terminalSafe(field) << "; the clipboard clears in 30 seconds.\n";
    co_return ExitOk;
}

QCoro::Task<int> CliApp::add(Context context)
{
    if (!context.arguments.positionals().isEmpty())
        co_return usage(QStringLiteral("add takes options only"));
    const QString kind = context.arguments.value(QStringLiteral("kind")).value_or(QStringLiteral("login"));
    if (!engine::itemKinds().contains(kind))
        co_return usage(QStringLiteral("--kind takes login, card or bank"));
    const std::optional<QString> none;
    co_return co_await writeItem(context, none);
}

QCoro::Task<int> CliApp::edit(Context context)
{
    const QString id = context.arguments.positional(0);
    if (id.isEmpty() || context.arguments.positionals().size() > 1)
        co_return usage(QStringLiteral("edit takes one item id"));
    // Named first: an optional built inside the co_await expression would be destroyed twice (GCC 12).
    const std::optional<QString> existing = id;
    co_return co_await writeItem(context, existing);
}

QCoro::Task<int> CliApp::writeItem(Context context, std::optional<QString> id)
{
    const CliArguments& arguments = context.arguments;
    // Secrets are read before anything else, so standard input holds them in a fixed order after the
    // master password.
    const QStringList secretFields = arguments.values(QStringLiteral("secret"));
    QList<std::pair<QString, QString>> secrets;
    int exitStatus = ExitOk;
    const bool withPin = arguments.has(QStringLiteral("pin"));
    std::optional<crypto::SecretBytes> password =
        withPin
            ? readSecret(QStringLiteral("PIN: "), QStringLiteral("PIN"), context, &exitStatus)
            : readSecret(QStringLiteral("Master password: "), QStringLiteral("master password"), context, &exitStatus);
    if (!password)
        co_return exitStatus;
    for (const QString& field : secretFields) {
        const engine::ItemField* layout = engine::fieldSpec(field);
        if (!layout || !layout->secret)
            co_return usage(QStringLiteral("--secret takes password, number, cvv, pin or iban"));
        const std::optional<QString> value = readSecretText(
            field + QStringLiteral(": "), QStringLiteral("value of %1").arg(field), context, &exitStatus);
        if (!value)
            co_return exitStatus;
        secrets.append({field, *value});
    }

    QCoro::Task<std::unique_ptr<engine::VaultEngine>> opening = openVault(context, &exitStatus, std::move(password));
    std::unique_ptr<engine::VaultEngine> vault = co_await opening;
    if (!vault)
        co_return exitStatus;

    std::optional<QJsonObject> stored;
    qint64 baseVersion = 0;
    QJsonObject edit;
    if (id) {
        const std::optional<engine::ItemDetail> detail = co_await vault->item(*id);
        if (!detail) {
            vault->lock();
            co_return fail(QStringLiteral("not_found"));
        }
        stored = detail->data;
        baseVersion = detail->version;
        edit = detail->data;
    } else {
        edit = engine::blankItem(arguments.value(QStringLiteral("kind")).value_or(QStringLiteral("login")));
    }
    for (const auto& [option, key] : plainFieldOptions()) {
        if (const std::optional<QString> value = arguments.value(option))
            edit.insert(key, *value);
    }
    if (arguments.has(QStringLiteral("favorite")))
        edit.insert(QStringLiteral("favorite"), true);
    if (const std::optional<QString> wanted = arguments.value(QStringLiteral("section"))) {
        const crypto::SectionList sections = co_await vault->sections();
        const std::optional<QString> section = sectionIdFor(sections, *wanted);
        if (!section) {
            vault->lock();
            co_return failSection(QStringLiteral("not_found"));
        }
        edit.insert(QStringLiteral("folderId"), *section);
    }
    for (const auto& [field, value] : std::as_const(secrets))
        edit.insert(field, value);
    if (arguments.has(QStringLiteral("generate")))
        edit.insert(QStringLiteral("password"), crypto::quickPassword(QString()));

    const engine::ItemValidation checked = engine::validateItem(edit, stored);
    if (!checked.ok) {
        vault->lock();
        m_err << "invalid field: " << checked.field.value_or(QStringLiteral("(record)")) << '\n';
        co_return ExitRefused;
    }
    const std::optional<QString> target = arguments.value(QStringLiteral("vault"));
    const QJsonObject data = checked.data;
    const engine::ItemWriteResult result = co_await vault->saveItem(id, data, baseVersion, target);
    vault->lock();
    if (!result.ok)
        co_return fail(result.error);
    if (context.json)
        printJson(QJsonObject{{QStringLiteral("id"), result.id}});
    else
        m_out << result.id << '\n';
    co_return ExitOk;
}

QCoro::Task<int> CliApp::remove(Context context)
{
    const QString id = context.arguments.positional(0);
    if (id.isEmpty() || context.arguments.positionals().size() > 1)
        co_return usage(QStringLiteral("rm takes one item id"));
    int exitStatus = ExitOk;
    std::unique_ptr<engine::VaultEngine> vault = co_await openVault(context, &exitStatus);
    if (!vault)
        co_return exitStatus;
    const std::optional<engine::ItemDetail> detail = co_await vault->item(id);
    if (!detail) {
        vault->lock();
        co_return fail(QStringLiteral("not_found"));
    }
    const QString itemId = detail->id;
    const qint64 version = detail->version;
    const engine::ItemWriteResult result = co_await vault->deleteItem(itemId, version);
    vault->lock();
    if (!result.ok)
        co_return fail(result.error);
    m_out << "Deleted " << itemId << ".\n";
    co_return ExitOk;
}

} // namespace tamrel::cli
