#pragma once

#include "engine/ItemViews.h"
#include "ui/vault/ItemOrder.h"

#include <QCollatorSortKey>
#include <QList>
#include <QLocale>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace tamrel::ui {

// The item summaries of one refresh, prepared once for the page language: each item's search text (name,
// subtitle, address and collection name, lower-cased by the locale's rules) and its name's collation key,
// and each order computed on first use. Searching and sorting a keystroke then touch no text but the key.
// Rows are positions in `items()`. Immutable after construction except for the cached orders; main thread.
class ItemIndex
{
public:
    ItemIndex() = default;
    ItemIndex(QList<engine::ItemSummary> items, const QString& lang);

    qsizetype size() const { return m_items.size(); }
    const engine::ItemSummary& at(int row) const { return m_items.at(row); }
    const QList<engine::ItemSummary>& items() const { return m_items; }
    const QString& lang() const { return m_lang; }

    // Whether the row matches a search key (already trimmed and lower-cased): an empty key matches all;
    // otherwise one of the four fields contains it.
    bool matches(int row, const QString& key) const;

    // What the filters ask of a row, kept apart from the summaries: a keystroke walks every row in sort
    // order, and these few bytes each stay in cache where the summaries would not.
    struct Facts
    {
        engine::ItemKind kind = engine::ItemKind::Login;
        bool favorite = false;
        bool needsReview = false;
        bool shared = false; // the item belongs to a shared collection
    };
    const Facts& facts(int row) const { return m_facts[std::size_t(row)]; }

    // Every row in `mode`'s order (see sortItems); computed once per mode.
    const QList<int>& order(SortMode mode) const;

    // The search key of a typed text: trimmed, then lower-cased by the page language's rules.
    QString searchKey(const QString& text) const;

private:
    bool lessThan(int a, int b, SortMode mode) const;

    QList<engine::ItemSummary> m_items;
    QString m_lang;
    QLocale m_locale;
    // Every row's four fields, folded and joined by line feeds, one after the other in one buffer: row r
    // is [m_starts[r], m_starts[r + 1]) less its closing line feed.
    QString m_haystacks;
    std::vector<qsizetype> m_starts;
    std::vector<Facts> m_facts;
    std::vector<QCollatorSortKey> m_nameKeys;
    mutable std::array<std::optional<QList<int>>, 3> m_orders;
};

} // namespace tamrel::ui
