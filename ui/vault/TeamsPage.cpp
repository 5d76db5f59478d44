/*
 * Shows one block per shared collection, each with a heading, a count and an item list, below a
 * header and a note. Everything but the frame is drawn by rebuild, which runs at construction and
 * whenever the data, the filters or the language change, and which discards the old blocks
 * completely. The id of the open item is kept outside the blocks so that it survives this.
 * Requests to open an item pass from each list straight to the page's own signal.
 */
#include "ui/vault/TeamsPage.h"

#include "ui/context/ScreenContext.h"
#include "ui/i18n/TextTemplate.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/vault/ItemList.h"
#include "ui/vault/VaultListing.h"
#include "ui/vault/VaultState.h"
#include "ui/widgets/PageHeader.h"
#include "ui/widgets/StyleProperty.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tamrel::ui {

// Builds the parts that stay for the life of the page. The blocks go into a container of their
// own, so rebuild can empty its layout without touching the header or the note.
TeamsPage::TeamsPage(VaultState& state, ScreenContext& context, QWidget* parent)
    : QWidget(parent), m_state(state), m_context(context)
{
    setObjectName(QStringLiteral("teamsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_header = new PageHeader(this);
    column->addWidget(m_header);

    auto* info = new QFrame(this);
    setStyleProperty(info, "role", QStringLiteral("card"));
    auto* infoRow = new QHBoxLayout(info);
    auto* people = new QLabel(info);
    people->setObjectName(QStringLiteral("teamsIcon"));
    people->setPixmap(makeIcon(IconName::People, paletteColor(ColorRole::Primary, m_context.isDarkTheme())).pixmap(20));
    m_manage = new QLabel(info);
    m_manage->setWordWrap(true);
    infoRow->addWidget(people, 0, Qt::AlignTop);
    infoRow->addWidget(m_manage, 1);
    column->addWidget(info);

    m_blocks = new QWidget(this);
    m_blockColumn = new QVBoxLayout(m_blocks);
    m_blockColumn->setContentsMargins(0, 0, 0, 0);
    m_blockColumn->setSpacing(20);
    column->addWidget(m_blocks);
    column->addStretch();

    connect(&m_state, &VaultState::dataChanged, this, &TeamsPage::rebuild);
    // The search text and the sort order come from the shared filters, so a change made on the
    // vault page alters these lists too.
    connect(&m_state, &VaultState::filtersChanged, this, &TeamsPage::rebuild);
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &TeamsPage::rebuild);
    rebuild();
}

// Tells the lists that exist now and keeps the id for those that a later rebuild creates.
void TeamsPage::setOpenId(const QString& id)
{
    m_openId = id;
    for (ItemList* list : m_lists)
        list->setOpenId(id);
}

void TeamsPage::rebuild()
{
    const Dictionary& texts = m_context.dictionary();
    m_header->setTitle(texts.text(QStringLiteral("tabs.teams")));
    m_header->setSubtitle(texts.text(QStringLiteral("teamsSubtitle")));
    m_manage->setText(texts.text(QStringLiteral("teamsManage")));

    // A handful of collections: blocks are rebuilt rather than matched up.
    m_lists.clear();
    // takeAt hands over the layout item but not its widget, so both are deleted. Deleting a block
    // also deletes its labels and its list, which is why m_lists is cleared first: it would
    // otherwise hold dangling pointers.
    while (QLayoutItem* item = m_blockColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ItemIndex& index = m_state.index();
    // The key is made once, as it is the same for every collection.
    const QString key = index.searchKey(m_state.filters().searchText);
    for (const engine::SharedVaultInfo& collection : m_state.sharedVaults()) {
        // Items are matched to a collection by its name; the id serves only for the block's object
        // name. The rows are already narrowed by the search, so with 12 items of which 3 match,
        // the badge below says 3.
        const QList<int> rows = collectionRows(index, collection.name, key, m_state.filters().sort);
        auto* block = new QWidget(m_blocks);
        block->setObjectName(QStringLiteral("team-") + collection.id);
        auto* blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 0, 0, 0);
        auto* headingRow = new QHBoxLayout;
        auto* heading = new QLabel(collection.name, block);
        setStyleProperty(heading, "role", QStringLiteral("heading"));
        heading->setAccessibleDescription(QStringLiteral("heading level 2"));
        auto* count = new QLabel(
            fillTemplate(texts.text(QStringLiteral("itemsCount")), {{QStringLiteral("count"), rows.size()}}), block);
        count->setObjectName(QStringLiteral("teamCount"));
        setStyleProperty(count, "role", QStringLiteral("count"));
        headingRow->addWidget(heading);
        headingRow->addWidget(count);
        if (!collection.editable) {
            auto* readOnly = new QLabel(texts.text(QStringLiteral("readOnly")), block);
            readOnly->setObjectName(QStringLiteral("readOnly"));
            setStyleProperty(readOnly, "role", QStringLiteral("warningBadge"));
            headingRow->addWidget(readOnly);
        }
        headingRow->addStretch();
        blockColumn->addLayout(headingRow);
        auto* list = new ItemList(m_state, m_context, block);
        // The rows are positions in the index, so the list receives the handle of the index
        // together with them.
        list->setRows(m_state.indexHandle(), rows, texts.text(QStringLiteral("teamsEmptyVault")));
        // A new list knows nothing of the open item until it is told.
        list->setOpenId(m_openId);
        connect(list, &ItemList::openRequested, this, &TeamsPage::openItem);
        blockColumn->addWidget(list);
        m_blockColumn->addWidget(block);
        m_lists.append(list);
    }
}

} // namespace tamrel::ui

#include "moc_TeamsPage.cpp"
