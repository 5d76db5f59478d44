/*
 * Shows the item rows as a table or as cards, or a text box when there are none. setRows() feeds
 * the model and switches between card and box, while applyLayout() picks the delegate from the
 * window width. The view is kept as tall as all its rows, so scrolling belongs to the page around
 * it; whatever changes the row count or row height must therefore end in fitHeight(). The headings
 * are separate labels that placeHeadings() aligns with the table's columns.
 */
#include "ui/vault/ItemList.h"

#include "ui/context/ScreenContext.h"
#include "ui/vault/ItemCardDelegate.h"
#include "ui/vault/ItemListModel.h"
#include "ui/vault/ItemListView.h"
#include "ui/vault/ItemTableDelegate.h"
#include "ui/vault/VaultState.h"
#include "ui/widgets/StyleProperty.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

constexpr int kTableBreakpoint = 768;

} // namespace

ItemList::ItemList(VaultState& state, ScreenContext& context, QWidget* parent)
    : QFrame(parent), m_state(state), m_context(context)
{
    m_model = new ItemListModel(this);
    m_view = new ItemListView;
    m_view->setModel(m_model);

    // The delegates ask for these values through callbacks instead of keeping copies, so a new
    // theme, brand table or open item needs no more than a repaint.
    ItemRowDelegate::Context rowContext{
        [this]() -> const Dictionary& { return m_context.dictionary(); },
        [this] { return m_state.brands(); },
        [this] { return m_context.isDarkTheme(); },
        [this] { return m_openId; },
        [this](int row) { return m_view->entrance(row); },
    };
    // Both delegates live as long as the list; applyLayout() only switches between them.
    m_tableDelegate = new ItemTableDelegate(rowContext, this);
    m_cardDelegate = new ItemCardDelegate(rowContext, this);

    auto* card = new QFrame;
    m_card = card;
    setStyleProperty(card, "role", QStringLiteral("card"));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(1, 1, 1, 1);
    cardColumn->setSpacing(0);
    m_headings = new QWidget(card);
    m_headings->setObjectName(QStringLiteral("listHeadings"));
    for (int column = 0; column < 4; ++column) {
        auto* heading = new QLabel(m_headings);
        setStyleProperty(heading, "role", QStringLiteral("muted"));
        m_headingLabels.append(heading);
    }
    cardColumn->addWidget(m_headings);
    cardColumn->addWidget(m_view, 1);

    m_empty = new QLabel;
    m_empty->setObjectName(QStringLiteral("emptyBox"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setStyleProperty(m_empty, "role", QStringLiteral("emptyBox"));

    // Shown in turn rather than stacked: a stack would be as tall as the taller of the two.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(card);
    layout->addWidget(m_empty);
    // Takes the spare height, so a short list stays at the top.
    layout->addStretch();
    m_empty->hide();
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    connect(m_view, &ItemListView::openRequested, this, &ItemList::openRequested);
    connect(m_view, &ItemListView::textTyped, this, &ItemList::textTyped);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, &ItemList::revealRow);
    connect(&m_state, &VaultState::brandsLoaded, m_view->viewport(), qOverload<>(&QWidget::update));
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &ItemList::retranslate);
    connect(&m_context, &ScreenContext::themeChanged, m_view->viewport(), qOverload<>(&QWidget::update));
    // The viewport can change width without the list itself being resized, and the headings must
    // follow it.
    m_view->viewport()->installEventFilter(this);
    applyLayout();
    retranslate();
}

ItemList::~ItemList() = default;

void ItemList::setRows(std::shared_ptr<const ItemIndex> index, const QList<int>& rows, const QString& emptyText)
{
    // Rows enter when the list shows other items, not on every 60-second refresh.
    const bool changed = !m_model->listsSameItems(*index, rows);
    // The comparison above has to come first: this call replaces the old rows and moves `index`
    // away.
    m_model->setRows(std::move(index), rows);
    m_empty->setText(emptyText);
    m_card->setVisible(!rows.isEmpty());
    m_empty->setVisible(rows.isEmpty());
    // The headings depend on the kind of the first row, so new rows can need other texts.
    retranslate();
    fitHeight();
    if (changed)
        m_view->restartEntrance();
}

void ItemList::setOpenId(const QString& id)
{
    // Stored even when no row has this id, in which case the current row stays as it is. Otherwise
    // setting the current index also leads to revealRow() if the row changed.
    m_openId = id;
    const int row = m_model->rowOf(id);
    if (row >= 0)
        m_view->setCurrentIndex(m_model->index(row));
    m_view->viewport()->update();
}

void ItemList::fitHeight()
{
    const int rows = m_model->rowCount();
    // An empty model gives no row height, so 64 px stands in for it.
    const int rowHeight = m_view->sizeHintForRow(0) > 0 ? m_view->sizeHintForRow(0) : 64;
    // The first row's height is taken for all rows: five rows of 64 px make 322 px.
    m_view->setFixedHeight(qMax(1, rows) * rowHeight + 2);
}

void ItemList::revealRow(const QModelIndex& index)
{
    // The view shows every row, so the keyboard's current row is brought into view by the page around it.
    for (QWidget* up = parentWidget(); up && index.isValid(); up = up->parentWidget()) {
        // Climbs to the nearest enclosing scroll area that has a widget and stops there.
        auto* scroll = qobject_cast<QScrollArea*>(up);
        if (!scroll || !scroll->widget())
            continue;
        const QRect row = m_view->visualRect(index);
        const QPoint centre = m_view->viewport()->mapTo(scroll->widget(), row.center());
        // The margin is half a row plus 1 px around the centre, 33 px for a 64 px row, so the
        // whole row becomes visible and not just its middle.
        scroll->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 1);
        return;
    }
}

void ItemList::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // A new text size gives the rows new heights; the view, which shows all of them, must follow.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The rows are laid out again before fitHeight() measures them.
        m_view->doItemsLayout();
        fitHeight();
    }
}

void ItemList::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    applyLayout();
    placeHeadings();
}

bool ItemList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        placeHeadings();
    return QFrame::eventFilter(watched, event);
}

void ItemList::applyLayout()
{
    // The breakpoint is the window's width, as for the rest of the frame.
    const bool table = window()->width() >= kTableBreakpoint;
    // Resizes that stay on one side of the breakpoint end here, including those that fitHeight()
    // itself may cause. The flag lets the first call through, when m_table does not yet reflect a
    // choice.
    if (m_layoutApplied && table == m_table)
        return;
    m_layoutApplied = true;
    m_table = table;
    // The two delegates give rows different heights, so the new layout and height have to follow
    // the switch.
    m_view->setItemDelegate(table ? static_cast<QAbstractItemDelegate*>(m_tableDelegate) : m_cardDelegate);
    m_headings->setVisible(table);
    m_view->doItemsLayout();
    fitHeight();
}

void ItemList::retranslate()
{
    const Dictionary& texts = m_context.dictionary();
    m_view->setAccessibleName(texts.text(QStringLiteral("listLabel")));
    // The first row speaks for the whole list; an empty list gets the login headings.
    const bool logins = m_model->rowCount() == 0 || m_model->item(0).kind == engine::ItemKind::Login;
    const QStringList keys{
        QStringLiteral("colName"), logins ? QStringLiteral("colUsername") : QStringLiteral("colHolder"),
        logins ? QStringLiteral("colUrl") : QStringLiteral("colNumber"), QStringLiteral("colUpdated")};
    for (int column = 0; column < 4; ++column)
        m_headingLabels[column]->setText(texts.text(keys[column]));
    m_headings->setFixedHeight(m_headingLabels.first()->fontMetrics().height() + 16);
    placeHeadings();
}

void ItemList::placeHeadings()
{
    const int width = m_view->viewport()->width();
    // Estimates the root text size from the line height, taking 22 px of line for 16 px of text:
    // 33 gives 24, and 16 would give 11 but is raised to 12.
    const int remPx = qMax(12, m_view->fontMetrics().height() * 16 / 22);
    const QList<QRect> columns = ItemTableDelegate::columns(width, m_headings->height(), remPx);
    for (int column = 0; column < 4; ++column) {
        QLabel* heading = m_headingLabels[column];
        // The columns are computed left to right and mirrored here for right-to-left languages.
        const QRect rect =
            QStyle::visualRect(layoutDirection(), QRect(0, 0, width, m_headings->height()), columns[column]);
        heading->setGeometry(rect);
        heading->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
    }
}

} // namespace tamrel::ui

#include "moc_ItemList.cpp"
