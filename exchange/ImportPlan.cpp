/*
 * Works out an import in memory. Each entry becomes an item record, is checked, compared with the
 * records already known, and ends up planned, refused or counted as left out. Duplicates are
 * compared after the check, because the check replaces the record with its validated form.
 * Sections come last, so that an entry left out does not cause a section to be created.
 */
#include "exchange/ImportPlan.h"

#include "crypto/TextTrim.h"
#include "engine/ItemKind.h"
#include "engine/ItemRecord.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace tamrel::exchange {
namespace {

// The fields a reader may give beyond the common ones; all of them are text but the favourite mark.
const QStringList kExtraTextFields{QStringLiteral("holder"),     QStringLiteral("number"),  QStringLiteral("expiry"),
                                   QStringLiteral("cvv"),        QStringLiteral("pin"),     QStringLiteral("bankName"),
                                   QStringLiteral("iban"),       QStringLiteral("swift"),   QStringLiteral("icon"),
                                   QStringLiteral("importance"), QStringLiteral("category")};

engine::ItemKind itemKind(ImportedEntry::Kind kind)
{
    switch (kind) {
    case ImportedEntry::Kind::Card:
        return engine::ItemKind::Card;
    case ImportedEntry::Kind::Bank:
        return engine::ItemKind::Bank;
    case ImportedEntry::Kind::Login:
        break;
    }
    return engine::ItemKind::Login;
}

// Starts from the blank item of the kind, so fields the entry does not set keep their defaults.
// The section is not part of the record; the run fills in folderId once the section has an id.
QJsonObject recordOf(const ImportedEntry& entry)
{
    QJsonObject record = engine::blankItem(itemKind(entry.kind)).toRecord();
    record.insert(QStringLiteral("name"), entry.name);
    record.insert(QStringLiteral("username"), entry.username);
    record.insert(QStringLiteral("password"), entry.password);
    record.insert(QStringLiteral("url"), entry.url);
    record.insert(QStringLiteral("notes"), entry.notes);
    record.insert(QStringLiteral("totpSecret"), entry.totpSecret);
    // Fields outside the list are not carried over, and a repeated field keeps its last value.
    // Only the exact text "true" marks a favourite; "TRUE" or "1" gives false.
    for (const auto& [field, value] : entry.extraFields) {
        if (kExtraTextFields.contains(field))
            record.insert(field, value);
        else if (field == QStringLiteral("favorite"))
            record.insert(field, value == QStringLiteral("true"));
    }
    record.insert(QStringLiteral("needsReview"), false);
    return record;
}

// The key is a list, not one joined string, so that "ab", "c" and "a", "bc" stay different. Values
// are compared exactly, letter case included; notes and the TOTP secret do not count.
QStringList duplicateKey(const QJsonObject& record)
{
    QStringList key;
    for (const char* field : {"kind", "name", "username", "url", "password", "number", "iban"})
        key.append(record.value(QLatin1String(field)).toString());
    // A stored record without a kind still matches an entry read as a login.
    if (key[0].isEmpty())
        key[0] = QStringLiteral("login");
    return key;
}

// Why `record` cannot be stored, or nothing.
std::optional<ImportRefusal> checkRecord(QJsonObject& record, qsizetype position, const QString& name)
{
    const engine::ItemValidation validation = engine::validateItem(engine::Item::fromRecord(record), std::nullopt);
    if (validation.ok) {
        record = validation.data->toRecord();
        return std::nullopt;
    }
    if (validation.field == QStringLiteral("name") && crypto::trimWhiteSpace(name).isEmpty())
        return ImportRefusal{position, name, QStringLiteral("name_empty"), {}};
    if (validation.field)
        return ImportRefusal{position, name, QStringLiteral("too_long"), *validation.field};
    // The validation named no field, so the secret's own size decides the reason: 513 units are
    // reported as too long, 512 as invalid.
    if (record.value(QStringLiteral("totpSecret")).toString().size() > 512)
        return ImportRefusal{position, name, QStringLiteral("too_long"), QStringLiteral("totpSecret")};
    return ImportRefusal{position, name, QStringLiteral("invalid"), {}};
}

} // namespace

// Both planImport and runImport match sections by this key, so a change here affects both: " Work
// " and "WORK" give "work".
QString sectionMatchKey(const QString& name)
{
    return crypto::trimWhiteSpace(name).toLower();
}

ImportPlan planImport(const ImportSource& source, const VaultContents& vault, bool includeDuplicates)
{
    ImportPlan plan;
    plan.format = source.format;
    plan.refusals = source.refusals;

    QSet<QStringList> known;
    for (const QJsonObject& item : vault.items)
        known.insert(duplicateKey(item));
    for (qsizetype i = 0; i < source.entries.size(); ++i) {
        const ImportedEntry& entry = source.entries[i];
        // When the source holds no position for this entry, its place counted from 1 stands in.
        const qsizetype position = source.positions.value(i, i + 1);
        if (entry.isBlank()) {
            ++plan.blank;
            continue;
        }
        QJsonObject record = recordOf(entry);
        if (std::optional<ImportRefusal> refusal = checkRecord(record, position, entry.name)) {
            plan.refusals.append(*refusal);
            continue;
        }
        const QStringList key = duplicateKey(record);
        if (!includeDuplicates && known.contains(key)) {
            ++plan.duplicates;
            continue;
        }
        // Adding the key here lets a later equal entry of the same file be found as a duplicate,
        // not only one equal to a vault item.
        known.insert(key);
        plan.attachmentsLeftOut += entry.attachments.size();
        plan.items.append({record, crypto::trimWhiteSpace(entry.section), position});
    }
    // The reader's refusals were put in first and the checks' after them; sorting by position
    // merges the two, and a stable sort keeps that order where positions are equal.
    std::stable_sort(plan.refusals.begin(), plan.refusals.end(),
                     [](const ImportRefusal& a, const ImportRefusal& b) { return a.position < b.position; });

    // Sections: the vault's stay as they are; those the file declares come first, then those items use.
    QSet<QString> present;
    for (const crypto::Section& section : vault.sections)
        present.insert(sectionMatchKey(section.name));
    // The vault's own sections count towards the limit: with 49 present and a limit of 50, one new
    // section fits and the next is refused.
    qsizetype count = vault.sections.size();
    QHash<QString, QString> refused; // folded name → reason
    // Settles each name once. An empty, present or already refused name returns early, so repeats
    // add neither a second section nor a second refusal.
    const auto place = [&](const QString& name) {
        const QString key = sectionMatchKey(name);
        if (key.isEmpty() || present.contains(key) || refused.contains(key))
            return;
        const QString trimmed = crypto::trimWhiteSpace(name);
        QString reason;
        if (trimmed.size() > crypto::kMaxSectionNameLength)
            reason = QStringLiteral("too_long");
        else if (count >= crypto::kMaxSections)
            reason = QStringLiteral("limit");
        if (!reason.isEmpty()) {
            refused.insert(key, reason);
            plan.sectionRefusals.append({trimmed, reason});
            return;
        }
        present.insert(key);
        plan.newSections.append(trimmed);
        ++count;
    };
    // Declared sections are placed before those only items name, so they get the remaining room
    // first.
    for (const QString& name : source.sections)
        place(name);
    // Clearing a refused name makes the run find no id for it, and the item is written without a
    // section instead of being lost.
    for (PlannedItem& item : plan.items) {
        place(item.section);
        if (refused.contains(sectionMatchKey(item.section)))
            item.section.clear();
    }
    return plan;
}

QJsonObject ImportPlan::toJson() const
{
    QJsonArray refusalList;
    for (const ImportRefusal& refusal : refusals) {
        QJsonObject one{{QStringLiteral("position"), refusal.position},
                        {QStringLiteral("name"), refusal.name},
                        {QStringLiteral("reason"), refusal.reason}};
        // The key is present only when the refusal names a field, so whoever reads the JSON must
        // treat it as optional.
        if (!refusal.field.isEmpty())
            one.insert(QStringLiteral("field"), refusal.field);
        refusalList.append(one);
    }
    QJsonArray sectionRefusalList;
    for (const SectionRefusal& refusal : sectionRefusals)
        sectionRefusalList.append(
            QJsonObject{{QStringLiteral("name"), refusal.name}, {QStringLiteral("reason"), refusal.reason}});
    return {{QStringLiteral("format"), format},
            {QStringLiteral("add"), items.size()},
            {QStringLiteral("newSections"), QJsonArray::fromStringList(newSections)},
            {QStringLiteral("sectionRefusals"), sectionRefusalList},
            {QStringLiteral("duplicates"), duplicates},
            {QStringLiteral("blank"), blank},
            {QStringLiteral("attachmentsLeftOut"), attachmentsLeftOut},
            {QStringLiteral("refusals"), refusalList}};
}

} // namespace tamrel::exchange
