/*
 * Turns the item index, the section list and the user's filters into the row lists and counts that
 * the vault page draws, and picks the rows of a shared collection. The functions keep no state,
 * and their rows are positions valid only for the index passed in. The effective filter is settled
 * first, since the later steps rely on it being "all", "favorites" or an existing section.
 */
#include "ui/vault/VaultListing.h"

namespace tamrel::ui {

// The final return covers a value outside the three enumerators, which counts as zero.
int VaultListing::countOf(engine::ItemKind kind) const
{
    switch (kind) {
    case engine::ItemKind::Login:
        return loginCount;
    case engine::ItemKind::Card:
        return cardCount;
    case engine::ItemKind::Bank:
        return bankCount;
    }
    return 0;
}

// With sections "a" and "b", the filter "b" stays "b", while "c" becomes "all". The comparison is
// exact, and an empty section list leaves just the two fixed filters.
QString effectiveSectionFilter(const QString& filter, const crypto::SectionList& sections)
{
    if (filter == QLatin1String("all") || filter == QLatin1String("favorites"))
        return filter;
    for (const crypto::Section& section : sections) {
        if (section.id == filter)
            return filter;
    }
    return QStringLiteral("all");
}

VaultListing deriveListing(const ItemIndex& index, const crypto::SectionList& sections, bool hasSharedVaults,
                           const VaultFilters& filters)
{
    VaultListing listing;
    listing.searchKey = index.searchKey(filters.searchText);
    listing.effectiveFilter = effectiveSectionFilter(filters.sectionFilter, sections);
    const bool favorites = listing.effectiveFilter == QLatin1String("favorites");
    const bool section = !favorites && listing.effectiveFilter != QLatin1String("all");
    listing.sectionForNew = section ? listing.effectiveFilter : QString();

    // Walking the rows in the sort order once gives every list already sorted; the stored list order (by
    // name from the engine) is kept for `base` and `filtered`.
    for (int row = 0; row < index.size(); ++row) {
        const ItemIndex::Facts& item = index.facts(row);
        if (hasSharedVaults && item.shared)
            continue;
        // Added before the filter is tested, so `base` is the same whichever section is chosen.
        listing.base.append(row);
        if ((favorites && !item.favorite) || (section && index.at(row).folderId != listing.effectiveFilter))
            continue;
        listing.filtered.append(row);
        // The counts ignore the search, the chosen kind and the review mark. With three logins,
        // one of them under review, loginCount is 3 while `shown` holds two at most until a search
        // starts.
        switch (item.kind) {
        case engine::ItemKind::Login:
            ++listing.loginCount;
            break;
        case engine::ItemKind::Card:
            ++listing.cardCount;
            break;
        case engine::ItemKind::Bank:
            ++listing.bankCount;
            break;
        }
    }

    const bool searching = !listing.searchKey.isEmpty();
    for (int row : index.order(filters.sort)) {
        const ItemIndex::Facts& item = index.facts(row);
        if (hasSharedVaults && item.shared)
            continue;
        // The same tests as in the first loop, repeated because this one walks the rows in another
        // order.
        if ((favorites && !item.favorite) || (section && index.at(row).folderId != listing.effectiveFilter))
            continue;
        if (item.kind != filters.kind || (!searching && item.needsReview))
            continue;
        if (index.matches(row, listing.searchKey))
            listing.shown.append(row);
    }
    // Neither the section, the kind nor the search narrows this list, so an item under review
    // appears whatever is selected.
    for (int row : index.order(SortMode::Date)) {
        const ItemIndex::Facts& item = index.facts(row);
        if (item.needsReview && !(hasSharedVaults && item.shared))
            listing.review.append(row);
    }
    return listing;
}

// Unlike `shown`, this keeps items under review and looks at no kind or section.
QList<int> collectionRows(const ItemIndex& index, const QString& collectionName, const QString& searchKey,
                          SortMode mode)
{
    QList<int> rows;
    for (int row : index.order(mode)) {
        const engine::ItemSummary& item = index.at(row);
        if (item.vault == collectionName && index.matches(row, searchKey))
            rows.append(row);
    }
    return rows;
}

} // namespace tamrel::ui
