#pragma once

#include "crypto/SectionList.h"
#include "engine/ItemViews.h"
#include "engine/VaultEngine.h"
#include "ui/vault/ItemIndex.h"
#include "ui/vault/VaultListing.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>

namespace tamrel::ui {

class BrandTable;

// The one store of what the frame shows of the vault: the items (prepared once per change in an ItemIndex),
// the sections and the shared collections, read again from the engine whenever it says its vault changed,
// the offline flag of its status, and the user's search text, kind tab, section filter and sort mode.
// The frame owns it, so it lasts until a lock; the sort mode is read from and written to its preference.
// Main thread only.
class VaultState : public QObject
{
    Q_OBJECT

public:
    explicit VaultState(QObject* parent = nullptr);

    // Follows `engine` from now on, the lists prepared for `lang`; the engine outlives the state.
    void follow(engine::VaultEngine& engine, const QString& lang);
    // Reads the followed engine's lists now; completes once they are in (at once without an engine).
    QCoro::Task<> reload();

    // A refresh's lists; `lang` is the page language the search and order follow.
    void setData(QList<engine::ItemSummary> items, crypto::SectionList sections, QList<engine::SharedVaultInfo> shared,
                 const QString& lang);
    // The same lists prepared for another page language.
    void setLanguage(const QString& lang);
    // The section list after an edit.
    void setSections(crypto::SectionList sections);
    void setOffline(bool offline);

    const ItemIndex& index() const { return *m_index; }
    const QList<engine::ItemSummary>& items() const { return m_index->items(); }
    // The same, kept alive for a model that lists its rows.
    std::shared_ptr<const ItemIndex> indexHandle() const { return m_index; }
    const crypto::SectionList& sections() const { return m_sections; }
    const QList<engine::SharedVaultInfo>& sharedVaults() const { return m_shared; }
    bool offline() const { return m_offline; }

    const VaultFilters& filters() const { return m_filters; }
    void setSearchText(const QString& text);
    void setKind(engine::ItemKind kind);
    void setSectionFilter(const QString& filter);
    // Also stores the preference.
    void setSortMode(SortMode mode);

    // The derived values of the current lists and filters.
    VaultListing listing() const;

    // The brand table once it has loaded; null before. The first call schedules the load on a later
    // event-loop turn and `brandsLoaded` follows.
    const BrandTable* brands();

Q_SIGNALS:
    void dataChanged();    // lists, language or offline flag
    void filtersChanged(); // search, kind, section or sort
    void brandsLoaded();

private:
    QPointer<engine::VaultEngine> m_engine;
    // Reloads started and the latest one applied: one that finishes after a later one keeps nothing.
    quint64 m_reloads = 0;
    quint64 m_applied = 0;
    std::shared_ptr<const ItemIndex> m_index = std::make_shared<ItemIndex>();
    crypto::SectionList m_sections;
    QList<engine::SharedVaultInfo> m_shared;
    bool m_offline = false;
    VaultFilters m_filters;
    const BrandTable* m_brands = nullptr;
    bool m_brandsRequested = false;
};

} // namespace tamrel::ui
