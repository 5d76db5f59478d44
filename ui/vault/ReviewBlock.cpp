/*
 * Shows items to be reviewed as a panel of entries, each with an avatar, a name, a second line and
 * a button that emits reviewRequested with the item's id. setRows stores the index and positions
 * and calls rebuild when ids or versions differ; rebuild makes new widgets, then lets drawAvatars
 * and applyOffline fill in what depends on theme, brands and connection. Those two also run alone
 * on their signals, so such changes keep the widgets. m_entries and m_rows run in parallel, and
 * drawAvatars relies on that.
 */
#include "ui/vault/ReviewBlock.h"

#include "ui/context/ScreenContext.h"
#include "ui/vault/ItemAvatar.h"
#include "ui/vault/ItemListModel.h"
#include "ui/vault/VaultState.h"
#include "ui/widgets/ElidedLabel.h"

#include <QAccessible>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

constexpr int kNarrowReviewWindow = 640;

} // namespace

ReviewBlock::ReviewBlock(VaultState& state, ScreenContext& context, QWidget* parent)
    : QFrame(parent), m_state(state), m_context(context)
{
    setObjectName(QStringLiteral("reviewBlock"));
    setProperty("role", QStringLiteral("reviewPanel"));

    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("reviewTitle"));
    m_heading->setProperty("role", QStringLiteral("reviewHeading"));
    m_heading->setWordWrap(true);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("reviewCount"));
    m_count->setProperty("role", QStringLiteral("reviewCount"));
    auto* headingRow = new QHBoxLayout;
    headingRow->setSpacing(12);
    headingRow->addWidget(m_heading, 1);
    headingRow->addWidget(m_count, 0, Qt::AlignTop);

    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("reviewDesc"));
    m_description->setProperty("role", QStringLiteral("muted"));
    m_description->setWordWrap(true);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("reviewError"));
    m_error->setProperty("role", QStringLiteral("danger"));
    m_error->setWordWrap(true);
    m_error->hide();

    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("reviewList"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    // A first value, because placeAction reads it for each entry built; applyWidth corrects it on
    // a resize.
    m_narrow = window()->width() < kNarrowReviewWindow;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(8);
    column->addLayout(headingRow);
    column->addWidget(m_description);
    column->addWidget(m_error);
    column->addSpacing(4);
    column->addWidget(m_list);

    connect(&m_context, &ScreenContext::dictionaryChanged, this, &ReviewBlock::retranslate);
    connect(&m_context, &ScreenContext::themeChanged, this, &ReviewBlock::drawAvatars);
    // A data change updates the buttons here; new rows arrive through setRows.
    connect(&m_state, &VaultState::dataChanged, this, &ReviewBlock::applyOffline);
    connect(&m_state, &VaultState::brandsLoaded, this, &ReviewBlock::drawAvatars);
    retranslate();
}

QString ReviewBlock::entryLine(const engine::ItemSummary& item)
{
    // A card with last4 "1234" shows "•••• 1234"; a login shows its subtitle even if it has
    // digits. The text direction chosen in rebuild uses the same test, so the two must change
    // together.
    if (item.kind == engine::ItemKind::Login || item.last4.isEmpty())
        return item.subtitle;
    return thirdValue(item);
}

void ReviewBlock::setRows(std::shared_ptr<const ItemIndex> index, const QList<int>& rows)
{
    QList<QPair<QString, qint64>> shown;
    // The new index is read here, before it is moved into the member and the parameter is left
    // empty.
    for (int row : rows)
        shown.append({index->at(row).id, index->at(row).version});
    // Stored even when nothing visible changed: the same items may sit at other positions in the
    // new index, and drawAvatars looks them up by position later.
    m_index = std::move(index);
    m_rows = rows;
    // Equal ids and versions in the same order keep the widgets, and with them the keyboard focus
    // and an error on show.
    if (shown == m_shown)
        return;
    m_shown = shown;
    // The error belonged to the previous entries.
    m_error->hide();
    rebuild();
}

void ReviewBlock::rebuild()
{
    // Deleting a widget also takes it out of its parent and layout, so m_listLayout needs no
    // clearing of its own.
    qDeleteAll(m_entries);
    m_entries.clear();
    const Dictionary& texts = m_context.dictionary();
    for (int row : std::as_const(m_rows)) {
        const engine::ItemSummary& item = m_index->at(row);
        auto* entry = new QFrame(m_list);
        entry->setObjectName(QStringLiteral("reviewEntry"));
        entry->setProperty("role", QStringLiteral("reviewEntry"));
        entry->setProperty("itemId", item.id);
        auto* avatar = new ItemAvatar(40, entry);
        avatar->setObjectName(QStringLiteral("reviewAvatar"));
        auto* name = new ElidedLabel(ElidedLabel::Isolation::ByContent, entry);
        name->setObjectName(QStringLiteral("reviewName"));
        name->setProperty("role", QStringLiteral("entryName"));
        name->setFullText(item.name);
        // Last digits read left to right; a username or bank name may be in either script.
        const bool digits = item.kind != engine::ItemKind::Login && !item.last4.isEmpty();
        auto* line =
            new ElidedLabel(digits ? ElidedLabel::Isolation::LeftToRight : ElidedLabel::Isolation::ByContent, entry);
        line->setObjectName(QStringLiteral("reviewLine"));
        line->setProperty("role", QStringLiteral("muted"));
        line->setFullText(entryLine(item));
        // A hidden label takes no room, so the name stands alone beside the avatar.
        line->setVisible(!line->fullText().isEmpty());
        auto* action = new QPushButton(texts.text(QStringLiteral("reviewAction")), entry);
        // applyOffline and placeAction find the button by this name and use the result unchecked,
        // so a new name has to be changed there too.
        action->setObjectName(QStringLiteral("reviewAction"));
        action->setProperty("variant", QStringLiteral("primary"));
        // The name tells a screen reader which of the identical buttons this is.
        action->setAccessibleName(texts.text(QStringLiteral("reviewAction")) + QStringLiteral(": ") + item.name);
        // `item` refers into the index, which a later setRows may replace while this entry stays.
        // The handler therefore keeps its own copy of the id.
        const QString id = item.id;
        connect(action, &QPushButton::clicked, this, [this, id] { Q_EMIT reviewRequested(id); });

        auto* names = new QVBoxLayout;
        names->setSpacing(0);
        names->addWidget(name);
        names->addWidget(line);
        auto* grid = new QGridLayout(entry);
        grid->setContentsMargins(12, 10, 12, 10);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(10);
        grid->addWidget(avatar, 0, 0, Qt::AlignVCenter);
        grid->addLayout(names, 0, 1);
        grid->setColumnStretch(1, 1);
        // Has to follow the creation of the grid, which placeAction fetches from the entry.
        placeAction(entry);
        m_listLayout->addWidget(entry);
        m_entries.append(entry);
    }
    m_count->setText(QString::number(m_rows.size()));
    m_count->setAccessibleName(QString::number(m_rows.size()));
    // The new avatars have no item yet and the new buttons are enabled, whatever the connection;
    // these two calls bring them up to date.
    drawAvatars();
    applyOffline();
}

void ReviewBlock::retranslate()
{
    const Dictionary& texts = m_context.dictionary();
    m_heading->setText(texts.text(QStringLiteral("reviewTitle")));
    // The panel is labelled by its heading, the list by its own label.
    setAccessibleName(m_heading->text());
    m_description->setText(texts.text(QStringLiteral("reviewDesc")));
    m_list->setAccessibleName(texts.text(QStringLiteral("reviewListLabel")));
    // Button texts and their accessible names are fixed when an entry is built, so another
    // language means new entries. Before there is an index, as in a call from the constructor,
    // there is nothing to build from.
    if (m_index)
        rebuild();
}

// The text is set and shown before the alert goes out, so a screen reader finds it in place. It
// stays until setRows brings different entries.
void ReviewBlock::showError(const QString& text)
{
    m_error->setText(text);
    m_error->show();
    QAccessibleEvent announcement(m_error, QAccessible::Alert);
    QAccessible::updateAccessibility(&announcement);
}

void ReviewBlock::applyOffline()
{
    const bool online = !m_state.offline();
    for (QFrame* entry : std::as_const(m_entries))
        entry->findChild<QPushButton*>(QStringLiteral("reviewAction"))->setEnabled(online);
}

void ReviewBlock::drawAvatars()
{
    const BrandTable* brands = m_state.brands();
    const bool dark = m_context.isDarkTheme();
    // Entry n shows the item at m_rows[n]; setRows and rebuild keep both lists in the same order
    // and length.
    for (qsizetype position = 0; position < m_entries.size(); ++position) {
        const engine::ItemSummary& item = m_index->at(m_rows.at(position));
        auto* avatar = m_entries.at(position)->findChild<ItemAvatar*>();
        avatar->setItem(item.name, item.url, item.icon, brands);
        avatar->setDark(dark);
    }
}

void ReviewBlock::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    applyWidth();
}

void ReviewBlock::applyWidth()
{
    // Narrow windows put the button under the name, across the entry.
    const bool narrow = window()->width() < kNarrowReviewWindow;
    // Buttons move when the limit is crossed, not at each step of a resize.
    if (narrow == m_narrow)
        return;
    m_narrow = narrow;
    for (QFrame* entry : std::as_const(m_entries))
        placeAction(entry);
}

void ReviewBlock::placeAction(QFrame* entry)
{
    // The cast is unchecked and holds because rebuild gives each entry a QGridLayout.
    auto* grid = static_cast<QGridLayout*>(entry->layout());
    QPushButton* action = entry->findChild<QPushButton*>(QStringLiteral("reviewAction"));
    // Frees the old cell before the button gets a new one; for a new entry the button is not in
    // the grid yet and nothing is removed.
    grid->removeWidget(action);
    // Narrow: second row, across the avatar and name columns. Wide: a third column in the first
    // row.
    if (m_narrow)
        grid->addWidget(action, 1, 0, 1, 2);
    else
        grid->addWidget(action, 0, 2, Qt::AlignVCenter);
}

} // namespace tamrel::ui

#include "moc_ReviewBlock.cpp"
