#pragma once

#include "engine/ItemViews.h"

#include <QList>
#include <QTextStream>

namespace tamrel::cli {

// How `list` writes its items. Both are written straight from the summaries, in chunks, so that a vault of
// tens of thousands of items is neither held twice as a JSON document nor written one call at a time.
// Main thread.

// One line an item: id, kind, name, subtitle, last four digits and the collection of a shared item, each
// made safe for a terminal.
void writeItemLines(QTextStream& out, const QList<engine::ItemSummary>& items);

// The items as the indented JSON array QJsonDocument gives for withSectionWord(item.toJson()) of each,
// byte for byte: scripts compare and parse it.
void writeItemsJson(QTextStream& out, const QList<engine::ItemSummary>& items);

} // namespace tamrel::cli
