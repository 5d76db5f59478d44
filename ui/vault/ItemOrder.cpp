/*
 * Converts sort modes and importance names to and from the values used for ordering, and sorts
 * lists of summaries. The order itself comes from ItemIndex: sortItems builds a temporary one,
 * asks it for the row order of a mode and copies the summaries out in that order.
 */
#include "ui/vault/ItemOrder.h"

#include "ui/vault/ItemIndex.h"

#include <QLocale>

namespace tamrel::ui {
QString sortModeName(SortMode mode)
{
    switch (mode) {
    case SortMode::Default:
        return QStringLiteral("default");
    case SortMode::Importance:
        return QStringLiteral("importance");
    case SortMode::Date:
        // Date leaves the switch to share the final return, so a value outside the enum is named
        // too.
        break;
    }
    return QStringLiteral("date");
}

SortMode sortModeFromName(const QString& name)
{
    if (name == QLatin1String("default"))
        return SortMode::Default;
    if (name == QLatin1String("importance"))
        return SortMode::Importance;
    return SortMode::Date;
}

int importanceRank(const QString& importance)
{
    if (importance == QLatin1String("important"))
        return 1;
    if (importance == QLatin1String("very_important"))
        return 2;
    if (importance == QLatin1String("sensitive"))
        return 3;
    return 0;
}

QCollator nameCollator(const QString& lang)
{
    // Any language other than "ar" gets the English rules.
    QCollator collator(QLocale(lang == QLatin1String("ar") ? QStringLiteral("ar") : QStringLiteral("en")));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setIgnorePunctuation(false);
    // Numeric mode puts "Key 9" before "Key 10".
    collator.setNumericMode(true);
    return collator;
}

QList<engine::ItemSummary> sortItems(QList<engine::ItemSummary> items, SortMode mode, const QString& lang)
{
    const ItemIndex index(std::move(items), lang);
    QList<engine::ItemSummary> sorted;
    sorted.reserve(index.size());
    for (int row : index.order(mode))
        sorted.append(index.at(row));
    return sorted;
}

} // namespace tamrel::ui
