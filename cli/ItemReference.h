#pragma once

#include "crypto/SectionList.h"
#include "engine/ItemViews.h"

#include <QList>
#include <QString>

#include <optional>

namespace tamrel::cli {

inline constexpr qsizetype kMinIdPrefix = 4;

// The items a word on the command line names.
struct ItemMatch
{
    std::optional<QString> id;             // the one item it names
    QList<engine::ItemSummary> candidates; // every item it fits, when more than one: by name, then by id
};

// The item `wanted` names among `items`: one whose id it is, else the one item whose id starts with it
// (at least kMinIdPrefix characters) or whose name it is; letter case is ignored throughout. Pure.
ItemMatch matchItem(const QList<engine::ItemSummary>& items, const QString& wanted);

// The id of the section `wanted` names: its id or its name, either in any letter case. Pure.
std::optional<QString> matchSection(const crypto::SectionList& sections, const QString& wanted);

} // namespace tamrel::cli
