/*
 * Turns engine signals and user choices into one set of lists and filters that views read back
 * through listing(). A vault change starts reload(), which awaits the items, then the sections,
 * and passes both to setData() for a fresh index and one dataChanged. The filter setters emit
 * filtersChanged only when their value differs. Until follow() has set an engine, reload() ends at
 * once without touching the lists.
 */
#include "ui/vault/VaultState.h"

#include "ui/context/Guarded.h"
#include "ui/context/PreferenceStore.h"
#include "ui/vault/BrandTable.h"

#include <QPointer>
#include <QTimer>

namespace tamrel::ui {
namespace {

const QString kSortPreference = QStringLiteral("tamrel.vaultSort");

} // namespace

VaultState::VaultState(QObject* parent) : QObject(parent)
{
    // Anything but the three names reads as "date".
    m_filters.sort = sortModeFromName(PreferenceStore::value(kSortPreference));
}

void VaultState::follow(engine::VaultEngine& engine, const QString& lang)
{
    m_engine = &engine;
    // The index starts empty but already carries the language, because reload() takes the language
    // from the current index.
    m_index = std::make_shared<const ItemIndex>(QList<engine::ItemSummary>(), lang);
    // The returned task can be dropped: a QCoro task starts when called and runs on without its
    // handle.
    connect(&engine, &engine::VaultEngine::vaultChanged, this, [this] { reload(); });
    connect(&engine, &engine::VaultEngine::statusChanged, this,
            [this](const engine::EngineStatus& status) { setOffline(status.offline); });
    setOffline(engine.status().offline);
}

QCoro::Task<> VaultState::reload()
{
    // A local guarded pointer, tested again after each await, since the engine can be destroyed
    // while the coroutine is suspended.
    const QPointer<engine::VaultEngine> vault = m_engine;
    if (!vault)
        co_return;
    const quint64 reload = ++m_reloads;
    QCoro::Task<QList<engine::ItemSummary>> opening = vault->items();
    std::optional<QList<engine::ItemSummary>> items = co_await guarded(this, opening);
    if (!items || !vault)
        co_return;
    QCoro::Task<crypto::SectionList> reading = vault->sections();
    std::optional<crypto::SectionList> sections = co_await guarded(this, reading);
    // With reloads 1 and 2 running, if 2 finishes first it sets m_applied to 2, and 1 then stops
    // here because 1 < 2. If 2 fails instead, m_applied stays 0 and 1 is still applied.
    if (!sections || !vault || reload < m_applied)
        co_return;
    m_applied = reload;
    setData(std::move(*items), std::move(*sections), vault->sharedVaults(), m_index->lang());
}

void VaultState::setData(QList<engine::ItemSummary> items, crypto::SectionList sections,
                         QList<engine::SharedVaultInfo> shared, const QString& lang)
{
    m_index = std::make_shared<const ItemIndex>(std::move(items), lang);
    m_sections = std::move(sections);
    m_shared = std::move(shared);
    Q_EMIT dataChanged();
}

void VaultState::setLanguage(const QString& lang)
{
    if (lang == m_index->lang())
        return;
    // A new index replaces the old one rather than changing it, so holders of indexHandle() keep
    // consistent rows.
    m_index = std::make_shared<const ItemIndex>(m_index->items(), lang);
    Q_EMIT dataChanged();
}

void VaultState::setSections(crypto::SectionList sections)
{
    m_sections = std::move(sections);
    Q_EMIT dataChanged();
}

void VaultState::setOffline(bool offline)
{
    if (offline == m_offline)
        return;
    m_offline = offline;
    Q_EMIT dataChanged();
}

void VaultState::setSearchText(const QString& text)
{
    if (text == m_filters.searchText)
        return;
    m_filters.searchText = text;
    Q_EMIT filtersChanged();
}

void VaultState::setKind(engine::ItemKind kind)
{
    if (kind == m_filters.kind)
        return;
    m_filters.kind = kind;
    Q_EMIT filtersChanged();
}

void VaultState::setSectionFilter(const QString& filter)
{
    if (filter == m_filters.sectionFilter)
        return;
    m_filters.sectionFilter = filter;
    Q_EMIT filtersChanged();
}

void VaultState::setSortMode(SortMode mode)
{
    // Stored before the comparison, so choosing the mode already in use still writes the
    // preference.
    PreferenceStore::setValue(kSortPreference, sortModeName(mode));
    if (mode == m_filters.sort)
        return;
    m_filters.sort = mode;
    Q_EMIT filtersChanged();
}

VaultListing VaultState::listing() const
{
    return deriveListing(*m_index, m_sections, !m_shared.isEmpty(), m_filters);
}

const BrandTable* VaultState::brands()
{
    if (!m_brandsRequested) {
        m_brandsRequested = true;
        // Not during the first drawing: the list shows letters at once and the marks a moment later.
        QTimer::singleShot(0, this, [this] {
            m_brands = &BrandTable::shared();
            Q_EMIT brandsLoaded();
        });
    }
    return m_brands;
}

} // namespace tamrel::ui

#include "moc_VaultState.cpp"
