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

constexpr int kStackedButtonsBelow = 440;

constexpr int kMergeValuePixels = 13;

// Values wrap anywhere: a zero-width space after every character lets a long token break.
QString breakable(const QString& text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        out.append(c);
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
    const std::optional<QJsonObject> theirs =
        m_conflict.theirs ? engine::parseItem(m_conflict.theirs->data) : std::nullopt;
    if (theirs)
        m_theirs = *theirs;
    m_plan = planMerge(m_conflict.base, m_conflict.mine, theirs);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addStretch();
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &MergeView::render);
    render();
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

void MergeView::render()
{
    retireBody(m_layout, m_body);
    const Dictionary& texts = m_context.dictionary();
    auto* card = new QFrame(this);
    card->setProperty("role", QStringLiteral("card"));
    m_body = card;
    m_layout->insertWidget(0, card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(makePaneText(texts.text(QStringLiteral("conflictTitle")), QStringLiteral("heading"), card));

    auto* error = makePaneText(m_error, QStringLiteral("danger"), card);
    error->setObjectName(QStringLiteral("mergeError"));
    error->setAccessibleDescription(QStringLiteral("alert"));
    error->setVisible(!m_error.isEmpty());
    auto* buttons = new QBoxLayout(QBoxLayout::LeftToRight);
    buttons->setObjectName(QStringLiteral("mergeButtons"));
    auto* discard = makePaneButton(QStringLiteral("discard"), texts.text(QStringLiteral("discard")), QString(), card);
    connect(discard, &QPushButton::clicked, this, &MergeView::cancelled);

    if (m_plan.deletedElsewhere) {
        auto* body = makePaneText(texts.text(QStringLiteral("conflictDeleted")), QString(), card);
        body->setObjectName(QStringLiteral("conflictDeleted"));
        column->addWidget(body);
        column->addWidget(error);
        auto* saveNew = makePaneButton(QStringLiteral("saveAsNew"), texts.text(QStringLiteral("saveAsNew")),
                                       QStringLiteral("primary"), card);
        saveNew->setEnabled(!m_saving);
        connect(saveNew, &QPushButton::clicked, this, [this] { saveAsNew(); });
        buttons->addWidget(saveNew);
    } else if (!m_plan.asked.isEmpty()) {
        column->addWidget(makePaneText(texts.text(QStringLiteral("conflictBody")), QString(), card));
        const QString toggleText = texts.text(m_valuesShown ? QStringLiteral("hide") : QStringLiteral("show"));
        auto* toggle = makePaneButton(QStringLiteral("showValues"), toggleText, QStringLiteral("link"), card);
        toggle->setCheckable(true);
        toggle->setChecked(m_valuesShown);
        connect(toggle, &QPushButton::clicked, this, [this] {
            m_valuesShown = !m_valuesShown;
            render();
        });
        auto* toggleRow = new QHBoxLayout;
        toggleRow->addWidget(toggle);
        toggleRow->addStretch();
        column->addLayout(toggleRow);
        for (const QString& field : std::as_const(m_plan.asked))
            column->addWidget(fieldGroup(field, card));
        column->addWidget(error);
        auto* saveMergedButton = makePaneButton(QStringLiteral("saveMerged"), texts.text(QStringLiteral("saveMerged")),
                                                QStringLiteral("primary"), card);
        saveMergedButton->setEnabled(!m_saving);
        connect(saveMergedButton, &QPushButton::clicked, this, [this] { saveMerged(); });
        buttons->addWidget(saveMergedButton);
    } else {
        // Merging by itself: only a failure is worth showing.
        column->addWidget(error);
    }
    discard->setEnabled(!m_saving);
    buttons->addWidget(discard);
    buttons->addStretch();
    column->addLayout(buttons);
    fitButtons();
}

void MergeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitButtons();
}

void MergeView::fitButtons()
{
    // At phone width the two long button texts do not fit side by side: they stand one above the other.
    if (auto* buttons = findChild<QBoxLayout*>(QStringLiteral("mergeButtons"))) {
        const bool narrow = width() < kStackedButtonsBelow;
        buttons->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    }
}

QWidget* MergeView::fieldGroup(const QString& field, QWidget* parent)
{
    const Dictionary& texts = m_context.dictionary();
    auto* group = new QFrame(parent);
    group->setObjectName(QStringLiteral("merge-") + field);
    const QString label = itemFieldLabel(texts, field);
    group->setAccessibleName(label);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 4, 0, 4);
    column->addWidget(makePaneText(label, QStringLiteral("heading"), group));
    auto* choices = new QButtonGroup(group);
    const MergeSide answer = m_answers.value(field, MergeSide::Mine);
    for (const MergeSide side : {MergeSide::Mine, MergeSide::Theirs}) {
        const bool mine = side == MergeSide::Mine;
        auto* row = new QHBoxLayout;
        auto* choice = new QRadioButton(texts.text(mine ? QStringLiteral("mine") : QStringLiteral("theirs")), group);
        choice->setObjectName(mine ? QStringLiteral("mine") : QStringLiteral("theirs"));
        choice->setAccessibleName(choice->text() + QLatin1Char(' ') + label);
        choice->setChecked(side == answer);
        choices->addButton(choice);
        connect(choice, &QRadioButton::clicked, this, [this, field, side] { m_answers.insert(field, side); });
        const QJsonValue value = mine ? m_conflict.mine.value(field) : m_theirs.value(field);
        auto* shown = makePaneText(breakable(shownValue(field, value)), QString(), group);
        shown->setObjectName(QStringLiteral("value"));
        shown->setTextFormat(Qt::PlainText);
        // The value reads left to right but stands at its row's start, beside its choice, as the page does.
        shown->setLayoutDirection(Qt::LeftToRight);
        shown->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                            (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
        shown->setFont(monoFont(kMergeValuePixels));
        row->addWidget(choice);
        row->addWidget(shown, 1);
        column->addLayout(row);
    }
    return group;
}

QString MergeView::shownValue(const QString& field, const QJsonValue& value) const
{
    const QString none = QString(QChar(0x2014));
    if (value.isBool())
        return value.toBool() ? QString(QChar(0x2713)) : none;
    const QString text = value.isString() ? value.toString() : value.toVariant().toString();
    if (text.isEmpty())
        return none;
    if (isMaskedInMerge(field) && !m_valuesShown)
        return QString(8, QChar(0x2022));
    return text;
}

QCoro::Task<> MergeView::saveMerged()
{
    if (m_saving || !m_conflict.theirs)
        co_return;
    const QJsonObject merged = mergeRecord(m_conflict.mine, m_theirs, m_plan, m_answers);
    const engine::ItemValidation validation = engine::validateItem(merged, m_conflict.theirs->data);
    if (!validation.ok) {
        m_error = errorText(m_context.dictionary(), QStringLiteral("error"));
        render();
        co_return;
    }
    m_saving = true;
    m_error.clear();
    render();
    const std::optional<QString> id = m_conflict.id;
    const qint64 version = m_conflict.theirs->version;
    const QJsonObject record = validation.data;
    QCoro::Task<engine::ItemWriteResult> saving = m_engine.saveItem(id, record, version);
    const std::optional<engine::ItemWriteResult> result = co_await guarded(this, saving);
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
    render();
    const std::optional<QString> newItem;
    const QJsonObject original = m_conflict.original;
    QCoro::Task<engine::ItemWriteResult> saving = m_engine.saveItem(newItem, original, 0);
    const std::optional<engine::ItemWriteResult> result = co_await guarded(this, saving);
    if (!result)
        co_return;
    finish(*result);
}

void MergeView::finish(const engine::ItemWriteResult& result)
{
    m_saving = false;
    if (result.ok) {
        Q_EMIT saved(result.id);
        return;
    }
    if (result.error == engine::EngineError::VersionConflict) {
        Pane newer = m_conflict;
        newer.theirs = result.theirs;
        Q_EMIT conflict(newer);
        return;
    }
    m_error = errorText(m_context.dictionary(), result.error);
    render();
}

} // namespace tamrel::ui

#include "moc_MergeView.cpp"
