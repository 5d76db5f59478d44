#pragma once

#include "engine/ItemViews.h"

#include <QCollator>
#include <QList>
#include <QString>

namespace tamrel::ui {

// The three list orders of the vault page.
enum class SortMode { Default, Date, Importance };

// "default", "date" or "importance".
QString sortModeName(SortMode mode);
// The mode a stored or chosen text names; anything else is "date".
SortMode sortModeFromName(const QString& name);

// "normal" 0, "important" 1, "very_important" 2, "sensitive" 3; anything else 0.
int importanceRank(const QString& importance);

// The collator names are compared with: the page language ("ar" or "en"), base strength (case and accents
// ignored), digit runs compared as numbers.
QCollator nameCollator(const QString& lang);

// `items` in `mode`: "default" by name with the collator, equal names by id as plain text; "date" by
// `updatedAt` newest first (compared as text), then as "default"; "importance" by rank, highest first,
// then as "date". A new list; the input is not changed.
QList<engine::ItemSummary> sortItems(QList<engine::ItemSummary> items, SortMode mode, const QString& lang);

} // namespace tamrel::ui
