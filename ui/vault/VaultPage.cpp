/*
 * Lays out the vault page: header with search, sort and add button, kind tabs, section bar, review
 * block and item list. Input is written to the shared VaultState, whose signals bring control back
 * to showListing, which draws everything from a newly derived listing. Widgets are thus never the
 * source of truth, and the code that updates them avoids sending their changes back as input.
 * Texts come from retranslate and, where they depend on the window's width, from applyWidth.
 */
#include "ui/vault/VaultPage.h"

#include "engine/ItemKind.h"
#include "ui/context/ScreenContext.h"
#include "ui/i18n/TextTemplate.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/vault/ItemList.h"
#include "ui/vault/ItemListView.h"
#include "ui/vault/ReviewBlock.h"
#include "ui/vault/VaultState.h"
#include "ui/widgets/ChoiceButton.h"
#include "ui/widgets/ElidingSelect.h"
#include "ui/widgets/PageHeader.h"
#include "ui/widgets/ScrollingRow.h"
#include "ui/widgets/StyleProperty.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

// The return after the switch gives a value outside the enumerators the same icon as a login.
QString kindIcon(engine::ItemKind kind)
{
    switch (kind) {
    case engine::ItemKind::Login:
        return QStringLiteral("key");
    case engine::ItemKind::Card:
        return QStringLiteral("credit-card");
    case engine::ItemKind::Bank:
        return QStringLiteral("landmark");
    }
    return QStringLiteral("key");
}

} // namespace

// The calls at the end draw the page for the first time. They reach into nearly every widget, down
// to the review block and the list, so they must stay after all of them have been created.
VaultPage::VaultPage(VaultState& state, ScreenContext& context, SectionEditor editor, QWidget* parent)
    : QWidget(parent), m_state(state), m_context(context)
{
    setObjectName(QStringLiteral("vaultPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    m_header = new PageHeader(this);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setMinimumWidth(100);
    m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_magnifier = m_search->addAction(makeIcon(IconName::Search, paletteColor(ColorRole::MutedForeground, false)),
                                      QLineEdit::LeadingPosition);
    m_magnifier->setObjectName(QStringLiteral("searchIcon"));
    // Our own clear button, labelled, rather than the system's.
    m_clear = m_search->addAction(makeIcon(IconName::Close, paletteColor(ColorRole::MutedForeground, false)),
                                  QLineEdit::TrailingPosition);
    m_clear->setObjectName(QStringLiteral("clearSearch"));
    m_sort = new ElidingSelect;
    m_sort->setObjectName(QStringLiteral("sort"));
    // Takes effect on narrow windows, where applyWidth has the select size itself by this number
    // of characters instead of its longest entry.
    m_sort->setMinimumContentsLength(10);
    m_add = new QPushButton;
    m_add->setObjectName(QStringLiteral("add"));
    setStyleProperty(m_add, "variant", QStringLiteral("primary"));
    m_header->addAction(m_search);
    m_header->addAction(m_sort);
    m_header->addAction(m_add);
    column->addWidget(m_header);
    // Narrow windows give the sort select a row of its own, so the search box keeps room to type in.
    m_sortRow = new QWidget(this);
    auto* sortRow = new QHBoxLayout(m_sortRow);
    sortRow->setContentsMargins(0, 0, 0, 0);
    m_sortRow->hide();
    column->addWidget(m_sortRow);

    m_kindTabs = new QWidget(this);
    m_kindTabs->setObjectName(QStringLiteral("kindTabs"));
    auto* tabRow = new QHBoxLayout(m_kindTabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(6);
    m_kindGroup = new QButtonGroup(this);
    m_kindGroup->setExclusive(true);
    for (const engine::ItemKind kind : engine::kItemKinds) {
        // This word is the key of both maps and the ending of the object names. showListing and
        // applyWidth find the labels through those names, so a change to a prefix here has to be
        // made there too.
        const QString word = engine::toWord(kind);
        auto* button = new ChoiceButton(ChoiceButton::Role::Tab, m_kindTabs);
        button->setObjectName(QStringLiteral("kind-") + word);
        m_kindGroup->addButton(button);
        setStyleProperty(button, "variant", QStringLiteral("kindTab"));
        // Icon, name and count badge laid out inside the button; the button has no text of its own.
        auto* inner = new QHBoxLayout(button);
        inner->setContentsMargins(12, 0, 12, 0);
        inner->setSpacing(8);
        auto* glyph = new QLabel(button);
        glyph->setObjectName(QStringLiteral("icon-") + word);
        glyph->setFixedSize(16, 16);
        auto* name = new QLabel(button);
        name->setObjectName(QStringLiteral("name-") + word);
        auto* count = new QLabel(button);
        count->setObjectName(QStringLiteral("count-") + word);
        setStyleProperty(count, "role", QStringLiteral("count"));
        // A small badge centred on the tab, not a slab as tall as the tab.
        count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        count->setAlignment(Qt::AlignCenter);
        for (QLabel* label : {glyph, name, count}) {
            // The labels cover the button, so mouse events must pass through them for a click to
            // reach it.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            inner->addWidget(label, 0, Qt::AlignVCenter);
        }
        m_kindButtons.insert(word, button);
        m_kindCounts.insert(word, count);
        tabRow->addWidget(button);
        // Toggled, not clicked: the keyboard and assistive technology check a tab without a click.
        connect(button, &QPushButton::toggled, this, [this, kind](bool checked) {
            // In the exclusive group the tab that is left toggles as well, to unchecked; only the
            // newly checked one may set the kind.
            if (checked)
                m_state.setKind(kind);
        });
    }
    tabRow->addStretch();
    // On narrow windows the tabs scroll sideways rather than widen the page.
    m_kindRow = new ScrollingRow(m_kindTabs, this);
    m_kindRow->setObjectName(QStringLiteral("kindTabsRow"));
    m_kindRow->setFixedHeight(44);
    column->addWidget(m_kindRow);

    m_sections = new SectionBar(m_state, m_context, std::move(editor), this);
    column->addWidget(m_sections);
    m_review = new ReviewBlock(m_state, m_context, this);
    m_review->hide();
    column->addWidget(m_review);
    m_list = new ItemList(m_state, m_context, this);
    column->addWidget(m_list);
    column->addStretch(1);

    // Typing goes to the state, and showListing compares the texts before writing back, which ends
    // the circle.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_state.setSearchText(text); });
    connect(m_clear, &QAction::triggered, m_search, &QLineEdit::clear);
    // Qt draws the magnifier as a button, so it is named after the field and leads into it.
    connect(m_magnifier, &QAction::triggered, m_search, [this] { m_search->setFocus(Qt::OtherFocusReason); });
    // `activated` fires only for a choice by the user. Refilling the select in retranslate or
    // setting its index in showListing therefore doesn't overwrite the stored order.
    connect(m_sort, &QComboBox::activated, this,
            [this](int position) { m_state.setSortMode(sortModeFromName(m_sort->itemData(position).toString())); });
    // Kind and section are read at the click, not when connecting. The section is the one from the
    // latest showListing, and is empty under "all" and "favorites".
    connect(m_add, &QPushButton::clicked, this, [this] { Q_EMIT addItem(m_state.filters().kind, m_sectionForNew); });
    connect(m_list, &ItemList::openRequested, this, &VaultPage::openItem);
    connect(m_review, &ReviewBlock::reviewRequested, this, &VaultPage::reviewItem);
    // Text typed while the list has the focus goes on in the search box. insert() changes the
    // field's text, so the search starts through the same path as ordinary typing.
    connect(m_list, &ItemList::textTyped, this, [this](const QString& text) {
        m_search->setFocus();
        m_search->insert(text);
    });
    connect(m_sections, &SectionBar::sectionsChanged, this, &VaultPage::sectionsChanged);
    connect(&m_state, &VaultState::dataChanged, this, &VaultPage::showListing);
    connect(&m_state, &VaultState::filtersChanged, this, &VaultPage::showListing);
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &VaultPage::retranslate);
    connect(&m_context, &ScreenContext::themeChanged, this, &VaultPage::applyTheme);
    retranslate();
    applyTheme();
}

void VaultPage::applyTheme()
{
    const bool dark = m_context.isDarkTheme();
    m_add->setIcon(makeButtonIcon(IconName::Plus, paletteColor(ColorRole::OnPrimary, dark),
                                  paletteColor(ColorRole::OnSoft, dark)));
}

// Sets the texts that don't depend on the width; the add button's label and the kind names come
// from applyWidth. showListing follows because the subtitle, the counts' accessible names and the
// empty message are in the old language too.
void VaultPage::retranslate()
{
    const Dictionary& texts = m_context.dictionary();
    m_header->setTitle(texts.text(QStringLiteral("vaultTitle")));
    m_search->setPlaceholderText(texts.text(QStringLiteral("search")));
    m_search->setAccessibleName(texts.text(QStringLiteral("search")));
    m_magnifier->setText(texts.text(QStringLiteral("search")));
    m_clear->setText(texts.text(QStringLiteral("clearSearch")));
    m_clear->setToolTip(texts.text(QStringLiteral("clearSearch")));
    m_sort->setAccessibleName(texts.text(QStringLiteral("sortLabel")));
    m_sort->setToolTip(texts.text(QStringLiteral("sortLabel")));
    // Clearing also loses the selection, which showListing restores from the state.
    m_sort->clear();
    // Each entry carries the name of its mode as data, which doesn't change with the language.
    // Both the `activated` handler and the lookup in showListing work with that name, not with the
    // visible text.
    for (SortMode mode : {SortMode::Default, SortMode::Date, SortMode::Importance})
        m_sort->addItem(texts.text(QStringLiteral("sort.") + sortModeName(mode)), sortModeName(mode));
    m_add->setAccessibleName(texts.text(QStringLiteral("add")));
    m_kindTabs->setAccessibleName(texts.text(QStringLiteral("kindsLabel")));
    applyWidth();
    showListing();
}

// Redraws the page from one listing, so all parts agree with each other. Runs after each change of
// data or filters and after a change of language.
void VaultPage::showListing()
{
    const Dictionary& texts = m_context.dictionary();
    const VaultListing listing = m_state.listing();
    m_sectionForNew = listing.sectionForNew;
    // Counts `base`, which the section filter doesn't narrow. With 20 items and a section of 5
    // chosen, the subtitle says 20 while the tabs' counts add up to 5.
    m_header->setSubtitle(
        fillTemplate(texts.text(QStringLiteral("itemsCount")), {{QStringLiteral("count"), listing.base.size()}}));
    // Writing the same text again would move the cursor to the end, in the way of someone typing
    // in the middle of the field.
    if (m_search->text() != m_state.filters().searchText)
        m_search->setText(m_state.filters().searchText);
    m_clear->setVisible(!m_search->text().isEmpty());
    m_sort->setCurrentIndex(m_sort->findData(sortModeName(m_state.filters().sort)));
    m_add->setEnabled(!m_state.offline());
    const bool dark = m_context.isDarkTheme();
    for (const engine::ItemKind kind : engine::kItemKinds) {
        const QString word = engine::toWord(kind);
        QPushButton* button = m_kindButtons.value(word);
        const bool current = kind == m_state.filters().kind;
        {
            // Keeps the tab from calling setKind in the middle of a redraw. The tab that the group
            // unchecks in turn may still signal, but its handler ignores an unchecked state.
            const QSignalBlocker quiet(button);
            button->setChecked(current);
        }
        setStyleProperty(button, "current", current);
        const int count = listing.countOf(kind);
        m_kindCounts.value(word)->setText(QString::number(count));
        // The button has no text of its own, so assistive technology gets the kind's name and the
        // count from here, joined by a comma.
        button->setAccessibleName(texts.text(QStringLiteral("kinds.") + word) + QStringLiteral(", ") +
                                  QString::number(count));
        const QColor glyphColor = paletteColor(current ? ColorRole::Primary : ColorRole::MutedForeground, dark);
        button->findChild<QLabel*>(QStringLiteral("icon-") + word)
            ->setPixmap(icon(kindIcon(kind), glyphColor).pixmap(16));
    }
    // Follows the new counts, because a count with more digits widens its tab. The current tab is
    // brought into view only after the widths are set.
    applyWidth();
    m_kindRow->revealCurrent();
    // A search takes precedence: without a match inside a section, the message is about the
    // results, not the section. "favorites" is no section, so when empty it gets the general
    // message.
    const QString empty = !listing.searchKey.isEmpty()       ? texts.text(QStringLiteral("noResults"))
                          : !listing.sectionForNew.isEmpty() ? texts.text(QStringLiteral("sectionEmpty"))
                                                             : texts.text(QStringLiteral("empty"));
    m_list->setRows(m_state.indexHandle(), listing.shown, empty);
    // Items waiting for review stand in their own block, which gives way to the results while searching.
    m_review->setRows(m_state.indexHandle(), listing.review);
    // While searching, deriveListing lets items under review into `shown`, so hiding the block
    // keeps them from appearing twice.
    m_review->setVisible(!listing.review.isEmpty() && listing.searchKey.isEmpty());
}

void VaultPage::setOpenId(const QString& id)
{
    m_list->setOpenId(id);
}

void VaultPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

// Fits the page to the window's width and can be repeated freely. It runs on every resize and also
// after new texts or counts, since these change the widths of the tabs.
void VaultPage::applyWidth()
{
    // Below 640 px the add button keeps only its icon and the kind tabs only their names and counts.
    const bool narrow = window()->width() < 640;
    const Dictionary& texts = m_context.dictionary();
    m_add->setText(narrow ? QString() : texts.text(QStringLiteral("add")));
    // The header's row is found through the search box, which stays in the header at every width.
    auto* headerActions = qobject_cast<QBoxLayout*>(m_search->parentWidget()->layout());
    // The select's parent tells where it is now, so no flag is needed and it moves only when the
    // limit is crossed: at 639 px it leaves the header, at 640 px it returns.
    const bool inHeader = m_sort->parentWidget() == m_search->parentWidget();
    if (narrow && inHeader) {
        headerActions->removeWidget(m_sort);
        // Adding the select to this row also changes its parent, which is what the test above sees
        // next time.
        m_sortRow->layout()->addWidget(m_sort);
    } else if (!narrow && !inHeader) {
        m_sortRow->layout()->removeWidget(m_sort);
        // Placed right after the search box, which restores the order of search, sort and add.
        headerActions->insertWidget(headerActions->indexOf(m_search) + 1, m_sort);
    }
    m_sortRow->setVisible(narrow);
    // On its own row the select spans it; its longest order name must not widen the page.
    m_sort->setSizeAdjustPolicy(narrow ? QComboBox::AdjustToMinimumContentsLengthWithIcon
                                       : QComboBox::AdjustToContents);
    m_sort->setSizePolicy(narrow ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (const engine::ItemKind kind : engine::kItemKinds) {
        const QString word = engine::toWord(kind);
        QPushButton* button = m_kindButtons.value(word);
        button->findChild<QLabel*>(QStringLiteral("name-") + word)
            ->setText(texts.text(QStringLiteral("kinds.") + word));
        button->findChild<QLabel*>(QStringLiteral("icon-") + word)->setVisible(!narrow);
        button->layout()->setContentsMargins(narrow ? 8 : 12, 0, narrow ? 8 : 12, 0);
        // Text, margins and the icon's visibility have just changed. The layout is recalculated at
        // once, so the size hint read below is the new one and not a stored one.
        button->layout()->invalidate();
        button->layout()->activate();
        // With no text of its own, the button takes its width from the layout inside it. The
        // narrow margins alone save 8 px per tab, 16 instead of 24.
        button->setMinimumWidth(button->layout()->sizeHint().width());
    }
}

} // namespace tamrel::ui

#include "moc_VaultPage.cpp"
