/*
 * Prints one item in one of three forms, and the first that applies wins: a single field with
 * --field, one object with --json, or labelled lines. execute() reads the item through readItem,
 * then shownFields tells the last two forms which keys to show and which of them are secret. The
 * --field form does not consult that list, so naming a field is enough to print it without
 * --reveal.
 */
#include "cli/TerminalText.h"
#include "cli/commands/ItemWords.h"
#include "cli/commands/Verbs.h"

#include "engine/Item.h"
#include "engine/ItemFields.h"
#include "engine/ItemKind.h"

namespace tamrel::cli {
namespace {

// The length is fixed, so a masked line does not tell how long the secret is.
const QString kMask = QStringLiteral("••••••••");

// The fields `show` prints for `item`: its kind's layout, and a login's one-time code secret; none for a kind
// this client does not know.
QList<std::pair<QString, bool>> shownFields(const engine::Item& item)
{
    QList<std::pair<QString, bool>> fields;
    const QJsonValue word = item.fieldValue(u"kind");
    // A missing kind, or one that is not text, counts as a login. Only a word parseItemKind does
    // not know leaves the list empty, and the text form then prints just the id, vault and version
    // lines.
    const std::optional<engine::ItemKind> kind =
        word.isString() ? engine::parseItemKind(word.toString()) : engine::ItemKind::Login;
    if (!kind)
        return fields;
    for (const engine::ItemField& field : engine::fieldsForKind(*kind))
        fields.append({field.key.toString(), field.secret});
    if (*kind == engine::ItemKind::Login)
        fields.append({totpSecretField(), true});
    return fields;
}

} // namespace

QCoro::Task<int> ShowCommand::execute()
{
    const QString wanted = arguments().positional(0);
    if (wanted.isEmpty() || arguments().positionals().size() > 1)
        co_return output().usage(QStringLiteral("show takes one item"));
    QString updatedAt;
    // The task holds a pointer to updatedAt, so that variable must outlive the await.
    QCoro::Task<std::optional<engine::ItemDetail>> reading = readItem(wanted, &updatedAt);
    const std::optional<engine::ItemDetail> detail = co_await reading;
    if (!detail)
        co_return m_run.status;

    const engine::Item& item = detail->item;
    if (const std::optional<QString> field = arguments().value(QStringLiteral("field"))) {
        const QJsonValue stored = item.fieldValue(*field);
        // A missing field and a value that is not text end in the same usage error. An empty
        // string is still text and prints as an empty line.
        if (!stored.isString())
            co_return output().usage(QStringLiteral("the item has no text field %1").arg(*field));
        const QString value = stored.toString();
        if (json())
            output().printJson(QJsonObject{{*field, value}});
        else
            out() << terminalSafe(value,
                                  *field == QStringLiteral("notes") ? TerminalText::Multiline : TerminalText::Line)
                  << '\n';
        co_return ExitOk;
    }
    const bool reveal = arguments().has(QStringLiteral("reveal"));
    const QList<std::pair<QString, bool>> fields = shownFields(item);
    if (json()) {
        QJsonObject shownItem = withSectionWord(detail->toJson());
        shownItem.insert(QStringLiteral("updatedAt"), updatedAt); // as list --json gives it
        // A masked secret is left out, never replaced by placeholder characters a script could take for it.
        QJsonObject shown = withSectionWord(item.toRecord());
        if (!reveal) {
            for (const auto& [key, secret] : fields) {
                if (secret)
                    shown.remove(key);
            }
        }
        // insert replaces any value already under this key, so what is printed is the record
        // filtered above.
        shownItem.insert(QStringLiteral("data"), shown);
        output().printJson(shownItem);
        co_return ExitOk;
    }
    out() << "id: " << terminalSafe(detail->id) << '\n';
    for (const auto& [key, secret] : fields) {
        // toString() gives an empty string for a missing or non-text value, so the check below
        // skips those too, and an empty secret gets no mask line.
        const QString value = item.fieldValue(key).toString();
        if (value.isEmpty())
            continue;
        const TerminalText kind = key == QStringLiteral("notes") ? TerminalText::Multiline : TerminalText::Line;
        out() << key << ": " << (secret && !reveal ? kMask : terminalSafe(value, kind)) << '\n';
    }
    if (detail->vault)
        out() << "vault: " << terminalSafe(*detail->vault) << (detail->editable ? "" : " (read-only)") << '\n';
    out() << "version: " << detail->version << '\n';
    co_return ExitOk;
}

} // namespace tamrel::cli
