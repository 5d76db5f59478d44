/*
 * Shows a version conflict and saves its outcome. The constructor plans the merge, build() creates
 * the widgets that plan needs, and showState() fills in every text, value and enabled flag from
 * the members, so a handler changes a member and then calls showState(). Clicks on the choices
 * collect in m_answers, which saveMerged() hands to mergeRecord. Both saves run as coroutines
 * guarded by m_saving and end in finish(), which reports by signal or shows the error.
 */
#include "ui/item/MergeView.h"

#include "engine/ItemRecord.h"
#include "ui/context/Guarded.h"
#include "ui/context/ScreenContext.h"
#include "ui/i18n/ErrorTexts.h"
#include "ui/item/ItemTexts.h"
#include "ui/item/PaneWidgets.h"
#include "ui/theme/Fonts.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

// View width in pixels: at 439 the buttons stack, at 440 they stand side by side.
constexpr int kStackedButtonsBelow = 440;

constexpr int kMergeValuePixels = 13;

// Values wrap anywhere: a zero-width space after every character lets a long token break.
QString breakable(const QString& text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        out.append(c);
        // A character outside the basic plane takes two QChars, and a space between them would
        // break the pair, so it follows the second half. "ab" grows from 2 to 4 QChars, the most
        // the reserve has to hold.
        if (!c.isHighSurrogate())
            out.append(QChar(0x200B));
    }
    return out;
}

} // namespace

MergeView::MergeView(ScreenContext& context, engine::VaultEngine& engine, Pane conflict, QWidget* parent)
    : QWidget(parent), m_context(context), m_engine(engine), m_conflict(std::move(conflict))
{
    setObjectName(QStringLiteral("mergeView"));
    // A version that is absent and one that parseItem rejects both end as nullopt: m_theirs then
    // stays default and the plan says deletedElsewhere.
    const std::optional<engine::Item> theirs =
        m_conflict.theirs ? engine::parseItem(m_conflict.theirs->item) : std::nullopt;
    if (theirs)
        m_theirs = *theirs;
    // Has to precede build(), which picks its widgets by the plan and reads the asked fields from
    // it.
    m_plan = planMerge(m_conflict.base, m_conflict.mine, theirs);
    build();
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &MergeView::showState);
    showState();
    // The timer has this view as its context, so the call is dropped if the view is destroyed
    // before the event loop runs it.
    if (!m_plan.deletedElsewhere && m_plan.asked.isEmpty()) {
        // Nothing to ask: saved once, after the frame has put this view in place.
        QTimer::singleShot(0, this, [this] {
            if (m_autoSaved)
                return;
            m_autoSaved = true;
            saveMerged();
        });
    }
}

// Draws one of three shapes: deleted elsewhere, fields to ask, or merging by itself. In the last
// one m_body, m_save and m_showValues stay null, so code that uses them must check the plan or the
// pointer first. Texts are left empty here for showState() to fill.
void MergeView::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame(this);
    card->setProperty("role", QStringLiteral("card"));
    layout->addWidget(card);
    layout->addStretch();
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    m_heading = makePaneText(QString(), QStringLiteral("heading"), card);
    column->addWidget(m_heading);

    m_errorText = makePaneText(QString(), QStringLiteral("danger"), card);
    m_errorText->setObjectName(QStringLiteral("mergeError"));
    m_errorText->setAccessibleDescription(QStringLiteral("alert"));
    m_buttons = new QBoxLayout(QBoxLayout::LeftToRight);
    m_buttons->setObjectName(QStringLiteral("mergeButtons"));
    m_discard = makePaneButton(QStringLiteral("discard"), QString(), QString(), card);
    connect(m_discard, &QPushButton::clicked, this, &MergeView::cancelled);

    if (m_plan.deletedElsewhere) {
        m_body = makePaneText(QString(), QString(), card);
        m_body->setObjectName(QStringLiteral("conflictDeleted"));
        column->addWidget(m_body);
        column->addWidget(m_errorText);
        m_save = makePaneButton(QStringLiteral("saveAsNew"), QString(), QStringLiteral("primary"), card);
        connect(m_save, &QPushButton::clicked, this, [this] { saveAsNew(); });
        m_buttons->addWidget(m_save);
    } else if (!m_plan.asked.isEmpty()) {
        m_body = makePaneText(QString(), QString(), card);
        column->addWidget(m_body);
        m_showValues = makePaneButton(QStringLiteral("showValues"), QString(), QStringLiteral("link"), card);
        m_showValues->setCheckable(true);
        // `clicked` answers to the user alone; the setChecked() in showState() does not emit it,
        // so the toggle cannot set itself off again.
        connect(m_showValues, &QPushButton::clicked, this, [this] {
            m_valuesShown = !m_valuesShown;
            showState();
        });
        auto* toggleRow = new QHBoxLayout;
        toggleRow->addWidget(m_showValues);
        toggleRow->addStretch();
        column->addLayout(toggleRow);
        for (const QString& field : std::as_const(m_plan.asked)) {
            m_groups.append(fieldGroup(field, card));
            column->addWidget(m_groups.constLast().frame);
        }
        column->addWidget(m_errorText);
        m_save = makePaneButton(QStringLiteral("saveMerged"), QString(), QStringLiteral("primary"), card);
        connect(m_save, &QPushButton::clicked, this, [this] { saveMerged(); });
        m_buttons->addWidget(m_save);
    } else {
        // Merging by itself: only a failure is worth showing.
        column->addWidget(m_errorText);
    }
    // Added after the branches so that the save button, where there is one, comes first.
    m_buttons->addWidget(m_discard);
    m_buttons->addStretch();
    column->addLayout(m_buttons);
    fitButtons();
}

void MergeView::showState()
{
    const Dictionary& texts = m_context.dictionary();
    m_heading->setText(texts.text(QStringLiteral("conflictTitle")));
    m_errorText->setText(m_error);
    m_errorText->setVisible(!m_error.isEmpty());
    setPaneButtonText(m_discard, texts.text(QStringLiteral("discard")));
    m_discard->setEnabled(!m_saving);
    if (m_plan.deletedElsewhere) {
        m_body->setText(texts.text(QStringLiteral("conflictDeleted")));
        setPaneButtonText(m_save, texts.text(QStringLiteral("saveAsNew")));
    } else if (m_body) {
        // Past the deleted case, a body exists only when fields are asked, and then m_save and
        // m_showValues exist too.
        m_body->setText(texts.text(QStringLiteral("conflictBody")));
        setPaneButtonText(m_save, texts.text(QStringLiteral("saveMerged")));
        setPaneButtonText(m_showValues, texts.text(m_valuesShown ? QStringLiteral("hide") : QStringLiteral("show")));
        m_showValues->setChecked(m_valuesShown);
    }
    if (m_save)
        m_save->setEnabled(!m_saving);
    // The value reads left to right but stands at its row's start, beside its choice, as the page does.
    const Qt::Alignment start = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    for (const FieldGroup& group : std::as_const(m_groups)) {
        const QString label = itemFieldLabel(texts, group.field);
        group.frame->setAccessibleName(label);
        group.caption->setText(label);
        for (const MergeSide side : {MergeSide::Mine, MergeSide::Theirs}) {
            const bool mine = side == MergeSide::Mine;
            QRadioButton* choice = group.choices[mine ? 0 : 1];
            choice->setText(texts.text(mine ? QStringLiteral("mine") : QStringLiteral("theirs")));
            // Every group has the same two choice texts, so the field's label is added to tell
            // them apart when read aloud.
            choice->setAccessibleName(choice->text() + QLatin1Char(' ') + label);
            const QJsonValue value = mine ? m_conflict.mine.fieldValue(group.field) : m_theirs.fieldValue(group.field);
            QLabel* shown = group.values[mine ? 0 : 1];
            shown->setText(breakable(shownValue(group.field, value)));
            // AlignAbsolute keeps Qt from mirroring left and right by layout direction; `start`
            // has already taken the direction into account.
            shown->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | start);
        }
    }
}

void MergeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitButtons();
}

void MergeView::fitButtons()
{
    // At phone width the two long button texts do not fit side by side: they stand one above the other.
    const bool narrow = width() < kStackedButtonsBelow;
    m_buttons->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

// Builds the widgets of one asked field without label texts or values. Index 0 is mine and 1 is
// theirs in both arrays, and showState() relies on that order.
MergeView::FieldGroup MergeView::fieldGroup(const QString& field, QWidget* parent)
{
    FieldGroup group;
    group.field = field;
    group.frame = new QFrame(parent);
    group.frame->setObjectName(QStringLiteral("merge-") + field);
    auto* column = new QVBoxLayout(group.frame);
    column->setContentsMargins(0, 4, 0, 4);
    group.caption = makePaneText(QString(), QStringLiteral("heading"), group.frame);
    column->addWidget(group.caption);
    auto* choices = new QButtonGroup(group.frame);
    // With no answer yet, mine is checked, the same default mergeRecord uses, so the choice on
    // screen is the one that gets saved.
    const MergeSide answer = m_answers.value(field, MergeSide::Mine);
    for (const MergeSide side : {MergeSide::Mine, MergeSide::Theirs}) {
        const bool mine = side == MergeSide::Mine;
        auto* row = new QHBoxLayout;
        auto* choice = new QRadioButton(group.frame);
        choice->setObjectName(mine ? QStringLiteral("mine") : QStringLiteral("theirs"));
        choice->setChecked(side == answer);
        choices->addButton(choice);
        // Field and side are captured by value because the lambda outlives the loop. An answer is
        // stored only on a click, so untouched fields have no entry.
        connect(choice, &QRadioButton::clicked, this, [this, field, side] { m_answers.insert(field, side); });
        auto* shown = makePaneText(QString(), QString(), group.frame);
        shown->setObjectName(QStringLiteral("value"));
        // Without this the label could take a value that looks like markup for rich text and not
        // show it as typed.
        shown->setTextFormat(Qt::PlainText);
        shown->setLayoutDirection(Qt::LeftToRight);
        shown->setFont(monoFont(kMergeValuePixels));
        row->addWidget(choice);
        row->addWidget(shown, 1);
        column->addLayout(row);
        group.choices[mine ? 0 : 1] = choice;
        group.values[mine ? 0 : 1] = shown;
    }
    return group;
}

// The order of the checks matters: emptiness is tested before masking, so a cleared password shows
// a dash and not dots. A null value converts to empty text and shows the dash as well.
QString MergeView::shownValue(const QString& field, const QJsonValue& value) const
{
    const QString none = QString(QChar(0x2014));
    if (value.isBool())
        return value.toBool() ? QString(QChar(0x2713)) : none;
    const QString text = value.isString() ? value.toString() : value.toVariant().toString();
    if (text.isEmpty())
        return none;
    // Always eight dots, so the mask does not give away the length.
    if (isMaskedInMerge(field) && !m_valuesShown)
        return QString(8, QChar(0x2022));
    return text;
}

// Reached from the save button and from the constructor's timer. A call during a running save, or
// without a version of theirs to merge into, does nothing.
QCoro::Task<> MergeView::saveMerged()
{
    if (m_saving || !m_conflict.theirs)
        co_return;
    const engine::Item merged = mergeRecord(m_conflict.mine, m_theirs, m_plan, m_answers);
    const engine::ItemValidation validation = engine::validateItem(merged, m_conflict.theirs->item);
    // m_saving is not set yet, so the buttons stay enabled after a record is rejected.
    if (!validation.ok) {
        m_error = errorText(m_context.dictionary(), QStringLiteral("error"));
        showState();
        co_return;
    }
    // Set before the first suspension, so a second click during the wait returns at the top.
    m_saving = true;
    m_error.clear();
    showState();
    const std::optional<QString> id = m_conflict.id;
    // The merge was made against this version of theirs, so the save names it; if the item has
    // moved on since, finish() receives a VersionConflict.
    const qint64 version = m_conflict.theirs->version;
    const engine::Item record = *validation.data;
    QCoro::Task<engine::ItemWriteResult> saving = m_engine.saveItem(id, record, version);
    const std::optional<engine::ItemWriteResult> result = co_await guarded(this, saving);
    // Without a result the coroutine ends here and touches no member of the view.
    if (!result)
        co_return;
    finish(*result);
}

QCoro::Task<> MergeView::saveAsNew()
{
    if (m_saving)
        co_return;
    m_saving = true;
    m_error.clear();
    showState();
    // No id and version 0 go with a new item. What is saved is the pane's `original`, not `mine`,
    // and it passes through neither mergeRecord nor validateItem.
    const std::optional<QString> newItem;
    const engine::Item original = m_conflict.original;
    QCoro::Task<engine::ItemWriteResult> saving = m_engine.saveItem(newItem, original, 0);
    const std::optional<engine::ItemWriteResult> result = co_await guarded(this, saving);
    if (!result)
        co_return;
    finish(*result);
}

// Common end of both saves. After a signal it returns at once, since a receiver may replace this
// view; only the error path draws the state again, which enables the buttons for another try.
void MergeView::finish(const engine::ItemWriteResult& result)
{
    m_saving = false;
    if (result.ok) {
        Q_EMIT saved(result.id);
        return;
    }
    if (result.error == engine::EngineError::VersionConflict) {
        // Base and mine are kept and theirs alone is replaced, so the next merge compares the same
        // edit with the newer version.
        Pane newer = m_conflict;
        newer.theirs = result.theirs;
        Q_EMIT conflict(newer);
        return;
    }
    m_error = errorText(m_context.dictionary(), result.error);
    showState();
}

} // namespace tamrel::ui

#include "moc_MergeView.cpp"
