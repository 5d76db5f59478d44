#pragma once

#include "crypto/SectionList.h"
#include "engine/ItemKind.h"
#include "ui/vault/ItemIndex.h"

#include <QList>
#include <QString>

namespace tamrel::ui {

// What the user chose on the vault page.
struct VaultFilters
{
    QString searchText;
    engine::ItemKind kind = engine::ItemKind::Login;
    QString sectionFilter = QStringLiteral("all"); // "all", "favorites" or a section id
    SortMode sort = SortMode::Date;
};

// The values the vault page draws, derived from the refreshed lists and the filters. Lists hold rows of
// the ItemIndex.
struct VaultListing
{
    QString searchKey;
    QString effectiveFilter;                          // "all", "favorites" or the id of an existing section
    QList<int> base;                                  // own items when a shared collection exists, else all
    QList<int> filtered;                              // base narrowed by the effective filter
    int loginCount = 0, cardCount = 0, bankCount = 0; // kinds in `filtered`
    QList<int> shown;      // filtered, of the kind, matching, not under review unless searching; sorted
    QList<int> review;     // base items under review, by date
    QString sectionForNew; // the effective filter when it is a section, else ""

    int countOf(engine::ItemKind kind) const;
};

// The filter in effect: the section filter when it is "all", "favorites" or an existing section's id,
// else "all".
QString effectiveSectionFilter(const QString& filter, const crypto::SectionList& sections);

// All derived values at once. `hasSharedVaults`: whether the "teams" tab exists. Pure.
VaultListing deriveListing(const ItemIndex& index, const crypto::SectionList& sections, bool hasSharedVaults,
                           const VaultFilters& filters);

// The rows of one shared collection on the teams page: items whose `vault` is `collectionName` and that
// match `searchKey`, in `mode`'s order. Pure.
QList<int> collectionRows(const ItemIndex& index, const QString& collectionName, const QString& searchKey,
                          SortMode mode);

} // namespace tamrel::ui
