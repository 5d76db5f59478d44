#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tamrel::ui {

// The pictograms an item may choose as its avatar ("lc:" + name). The names are shared with the
// account's other clients, so they are fixed and compared exactly.
struct SymbolGroup
{
    QString id;        // "places", "office", "money", "devices", "life", "security"
    QStringList names; // "Landmark", "Building2", … in display order
};

// The 87 symbols in their six groups, in display order. Any thread.
const QList<SymbolGroup>& symbolGroups();

// Whether `name` is one of the symbols, exactly ("building2" is not). Any thread.
bool isSymbol(const QString& name);

// The interface icon that draws a symbol ("Building2" -> "building-2", for icon()); empty when `name` is
// not a symbol. Any thread.
QString symbolIconName(const QString& name);

} // namespace tamrel::ui
