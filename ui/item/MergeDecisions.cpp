/*
 * Merges two edits of one item field by field against the version both started from. planMerge
 * sorts the differing fields into settled and asked; mergeRecord later walks the same
 * mergeFields() list and applies that plan together with the user's answers. A field left out of
 * the list is neither compared nor taken from mine.
 */
#include "ui/item/MergeDecisions.h"

#include "engine/ItemRecord.h"

namespace tamrel::ui {

const QStringList& mergeFields()
{
    static const QStringList fields{
        QStringLiteral("name"),       QStringLiteral("username"), QStringLiteral("password"),
        QStringLiteral("url"),        QStringLiteral("notes"),    QStringLiteral("category"),
        QStringLiteral("totpSecret"), QStringLiteral("favorite"), QStringLiteral("importance"),
        QStringLiteral("icon"),       QStringLiteral("folderId"), QStringLiteral("holder"),
        QStringLiteral("number"),     QStringLiteral("expiry"),   QStringLiteral("cvv"),
        QStringLiteral("pin"),        QStringLiteral("bankName"), QStringLiteral("iban"),
        QStringLiteral("swift"),
    };
    return fields;
}

bool isMaskedInMerge(const QString& field)
{
    static const QStringList masked{QStringLiteral("password"), QStringLiteral("number"), QStringLiteral("cvv"),
                                    QStringLiteral("pin"),      QStringLiteral("iban"),   QStringLiteral("totpSecret")};
    return masked.contains(field);
}

MergePlan planMerge(const engine::Item& base, const engine::Item& mine, const std::optional<engine::Item>& theirs)
{
    MergePlan plan;
    const std::optional<engine::Item> other = theirs ? engine::parseItem(*theirs) : std::nullopt;
    if (!other) {
        plan.deletedElsewhere = true;
        return plan;
    }
    for (const QString& field : mergeFields()) {
        const QJsonValue mineValue = mine.fieldValue(field);
        const QJsonValue theirValue = other->fieldValue(field);
        if (mineValue == theirValue)
            continue;
        // Since the two values differ, at least one side left the base. With base "a", mine "b"
        // and theirs "a", the field is decided as Mine; with theirs "c" it is asked. Both sides
        // changed to "b" never gets here.
        const bool mineChanged = mineValue != base.fieldValue(field);
        const bool theirsChanged = theirValue != base.fieldValue(field);
        if (mineChanged && theirsChanged)
            plan.asked.append(field);
        else
            plan.decided.insert(field, mineChanged ? MergeSide::Mine : MergeSide::Theirs);
    }
    return plan;
}

engine::Item mergeRecord(const engine::Item& mine, const engine::Item& theirs, const MergePlan& plan,
                         const QHash<QString, MergeSide>& answers)
{
    // Starting from theirs keeps its value for whatever mergeFields() does not list, such as
    // `kind`.
    engine::Item merged = theirs;
    for (const QString& field : mergeFields()) {
        if (mine.fieldValue(field) == theirs.fieldValue(field))
            continue;
        // The plan must come from the same pair of items: a differing field it does not know falls
        // back to mine.
        const MergeSide side = plan.asked.contains(field) ? answers.value(field, MergeSide::Mine)
                                                          : plan.decided.value(field, MergeSide::Mine);
        if (side == MergeSide::Mine)
            merged.setField(field, mine.fieldValue(field));
    }
    return merged;
}

} // namespace tamrel::ui
