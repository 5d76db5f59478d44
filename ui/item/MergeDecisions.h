#pragma once

#include "engine/Item.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tamrel::ui {

// Which side's value a merged field keeps.
enum class MergeSide { Mine, Theirs };

// The fields a conflict compares, in the order they are shown; `kind` and `needsReview` never are.
const QStringList& mergeFields();
// Whether the merge view hides the field's values until the user asks to see them.
bool isMaskedInMerge(const QString& field);

// How one conflict resolves. `deletedElsewhere`: there is no readable other version, so the only choices
// are saving mine as a new item or dropping it. Otherwise `decided` holds the fields that differ and merge by
// themselves (changed on one side only) and `asked` the fields changed on both sides, in mergeFields() order.
struct MergePlan
{
    bool deletedElsewhere = false;
    QHash<QString, MergeSide> decided;
    QStringList asked;
};

// The plan for merging `mine` (the user's edit) and `theirs` (the other device's data, nullopt when the item
// was deleted there) edited from `base`; all three as parseItem reads them. Theirs that fails parseItem counts
// as deleted. Pure.
MergePlan planMerge(const engine::Item& base, const engine::Item& mine, const std::optional<engine::Item>& theirs);

// The merged item: `theirs` with mine's value on every differing field unless the plan or `answers` (for the
// asked fields; unanswered ones keep mine) say "theirs". Pure.
engine::Item mergeRecord(const engine::Item& mine, const engine::Item& theirs, const MergePlan& plan,
                         const QHash<QString, MergeSide>& answers);

} // namespace tamrel::ui
