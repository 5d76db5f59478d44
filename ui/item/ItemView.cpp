/*
 * Shows one stored item with its values, copy and reveal buttons, and a delete that asks first.
 * The constructor builds the lasting widgets and starts load(), which fills `m_detail` and its
 * parsed form `m_data`. Clicks, answers and context signals change members and then call
 * showState(), which redraws the view from them; a reveal redraws just its own row. Engine and
 * clipboard calls are coroutines awaited through guarded(), and an empty answer from it ends them
 * before they touch a member. Editing, a finished delete and its failures leave as signals for the
 * owner to act on.
 */
#include "ui/item/ItemView.h"

#include "bridge/HostBridge.h"
#include "engine/CardNumber.h"
#include "engine/ItemFields.h"
#include "engine/ItemRecord.h"
#include "engine/VaultEngine.h"
#include "ui/context/Guarded.h"
#include "ui/context/ScreenContext.h"
#include "ui/i18n/ErrorTexts.h"
#include "ui/i18n/LeftToRight.h"
#include "ui/i18n/TextTemplate.h"
#include "ui/item/ItemTexts.h"
#include "ui/item/OneTimeCodeRow.h"
#include "ui/item/OneTimeSecret.h"
#include "ui/item/PaneWidgets.h"
#include "ui/theme/Fonts.h"
#include "ui/vault/ImportanceDot.h"
#include "ui/vault/ItemAvatar.h"
#include "ui/widgets/CopyFeedback.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

constexpr int kValuePixels = 14;
constexpr int kAvatarPixels = 56;
const QString kDot = QStringLiteral(" · ");

// A value that stands at the start side of the page whatever script it is in: the page's direction mark
// first, then the value, isolated as left-to-right when the field always reads that way.
QString anchored(const QString& value, bool ltr, Qt::LayoutDirection page)
{
    // U+200F is the right-to-left mark and U+200E the left-to-right one. The first strongly
    // directional character decides a text's detected direction, so a Hebrew name on an English
    // page still starts at the left.
    const QChar mark(page == Qt::RightToLeft ? 0x200F : 0x200E);
    return QString(mark) + (ltr ? isolateLeftToRight(value) : value);
}

} // namespace

ItemView::ItemView(ScreenContext& context, engine::VaultEngine& engine, bridge::HostBridge& bridge,
                   engine::ItemSummary summary, crypto::SectionList sections, const BrandTable* brands, QWidget* parent)
    : QWidget(parent), m_context(context), m_engine(engine), m_bridge(bridge), m_summary(std::move(summary)),
      m_sections(std::move(sections)), m_brands(brands), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    setObjectName(QStringLiteral("itemView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_loadingText = makePaneText(QString(), QStringLiteral("muted"), this);
    column->addWidget(m_loadingText);
    m_missing = makePaneText(QString(), QStringLiteral("danger"), this);
    m_missing->setObjectName(QStringLiteral("itemMissing"));
    column->addWidget(m_missing);
    // The content has to exist before showState() and load() below. A QCoro task runs at once up
    // to its first suspension, so load() may already redraw the view from inside this constructor.
    buildContent();
    column->addWidget(m_content);
    column->addStretch();
    // A change of language, connection status or theme redraws everything through one path. This
    // is why the widgets are built with empty texts: showState() fills them in.
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &ItemView::showState);
    connect(&m_context, &ScreenContext::statusChanged, this, &ItemView::showState);
    connect(&m_context, &ScreenContext::themeChanged, this, &ItemView::showState);
    showState();
    load();
}

void ItemView::setClock(std::function<qint64()> clock)
{
    // The clock is kept as well as passed on, because buildFields() makes a new code row whenever
    // the set of fields changes and gives it `m_clock`.
    m_clock = std::move(clock);
    if (m_codeRow)
        m_codeRow->setClock(m_clock);
}

// Reads the item again, under the new summary's id if one is given. `m_loading` is not set here,
// so content already on show stays until the answer comes.
void ItemView::reload(std::optional<engine::ItemSummary> summary)
{
    if (summary)
        m_summary = std::move(*summary);
    load();
}

QCoro::Task<> ItemView::load()
{
    QCoro::Task<std::optional<engine::ItemDetail>> loading = m_engine.item(m_summary.id);
    // Two levels of optional: the outer one is empty when guarded() gives no answer, the inner one
    // when the engine has no such item. Only the second goes on to the "not found" text.
    std::optional<std::optional<engine::ItemDetail>> detail = co_await guarded(this, loading);
    if (!detail)
        co_return;
    m_loading = false;
    m_detail = std::move(*detail);
    // A stored item that parseItem() cannot read leaves `m_data` empty, and showState() then
    // treats it like a missing one.
    m_data = m_detail ? engine::parseItem(m_detail->item) : std::nullopt;
    showState();
    Q_EMIT loaded();
}

// Builds the parts that stay for the life of the view. The actions and the fields come later and
// find their places by `m_readOnly` and `m_statusText`, so both must stay direct entries of this
// layout, in this order.
void ItemView::buildContent()
{
    m_content = new QWidget(this);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(12);

    auto* headingRow = new QHBoxLayout;
    headingRow->setSpacing(12);
    m_avatar = new ItemAvatar(kAvatarPixels, m_content);
    m_avatar->setObjectName(QStringLiteral("itemAvatar"));
    headingRow->addWidget(m_avatar, 0, Qt::AlignVCenter);
    m_name = makePaneText(QString(), QStringLiteral("title"), m_content);
    m_name->setObjectName(QStringLiteral("itemName"));
    headingRow->addWidget(m_name, 1, Qt::AlignVCenter);
    m_contentLayout->addLayout(headingRow);
    m_kindLine = makePaneText(QString(), QStringLiteral("muted"), m_content);
    m_contentLayout->addWidget(m_kindLine);
    auto* importanceRow = new QHBoxLayout;
    importanceRow->setSpacing(8);
    m_dot = new ImportanceDot(m_content);
    m_dot->setObjectName(QStringLiteral("importanceDot"));
    importanceRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_importanceLine = makePaneText(QString(), QStringLiteral("muted"), m_content);
    importanceRow->addWidget(m_importanceLine, 1);
    m_contentLayout->addLayout(importanceRow);

    m_readOnly = makePaneText(QString(), QStringLiteral("warningBox"), m_content);
    m_readOnly->setObjectName(QStringLiteral("readOnlyShared"));
    m_contentLayout->addWidget(m_readOnly);

    m_statusText = makePaneText(QString(), QStringLiteral("status"), m_content);
    m_statusText->setObjectName(QStringLiteral("itemStatus"));
    m_statusText->setAccessibleDescription(QStringLiteral("status"));
    m_contentLayout->addWidget(m_statusText);
}

// Called on each redraw of a loaded item, and does nothing when the buttons already stand.
// `m_edit`, `m_delete` and the confirmation's pointers are not reset when the body is retired, so
// use them only while `m_actions` is set.
void ItemView::showActions(bool shown)
{
    // A read-only item has no edit or delete button at all, not a hidden one.
    if (!shown) {
        retireBody(m_contentLayout, m_actions);
        m_actions = nullptr;
        return;
    }
    if (m_actions)
        return;
    m_actions = new QWidget(m_content);
    auto* column = new QVBoxLayout(m_actions);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* actions = new QHBoxLayout;
    m_edit = makePaneButton(QStringLiteral("edit"), QString(), QString(), m_actions);
    m_delete = makePaneButton(QStringLiteral("delete"), QString(), QStringLiteral("dangerOutline"), m_actions);
    actions->addWidget(m_edit);
    actions->addWidget(m_delete);
    actions->addStretch();
    column->addLayout(actions);
    // Sends the detail held at the moment of the click, so after a reload the editor starts from
    // the newer version.
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (m_detail)
            Q_EMIT editRequested(*m_detail);
    });
    // showState() comes first so that the box is visible when it takes the focus. The focus goes
    // to the cancel button, so a second press of the space bar does not delete.
    connect(m_delete, &QPushButton::clicked, this, [this] {
        m_confirming = true;
        showState();
        m_confirmCancel->setFocus();
    });
    m_confirm = buildConfirmation(m_actions);
    column->addWidget(m_confirm);
    // Heading, kind, importance and read-only notice hold indexes 0 to 3, so the actions go in at
    // 4 and push the status text, and any fields, down by one.
    m_contentLayout->insertWidget(m_contentLayout->indexOf(m_readOnly) + 1, m_actions);
}

// The box is made together with the actions and stays in the layout; `m_confirming` decides in
// showState() whether it is seen.
QFrame* ItemView::buildConfirmation(QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("deleteConfirm"));
    box->setProperty("role", QStringLiteral("card"));
    box->setAccessibleDescription(QStringLiteral("alertdialog"));
    auto* column = new QVBoxLayout(box);
    m_confirmText = makePaneText(QString(), QString(), box);
    column->addWidget(m_confirmText);
    auto* buttons = new QHBoxLayout;
    m_confirmYes = makePaneButton(QStringLiteral("deleteYes"), QString(), QStringLiteral("danger"), box);
    m_confirmCancel = makePaneButton(QStringLiteral("deleteCancel"), QString(), QString(), box);
    buttons->addWidget(m_confirmYes);
    buttons->addWidget(m_confirmCancel);
    buttons->addStretch();
    column->addLayout(buttons);
    connect(m_confirmYes, &QPushButton::clicked, this, [this] { deleteItem(); });
    connect(m_confirmCancel, &QPushButton::clicked, this, [this] {
        m_confirming = false;
        showState();
        // The confirmation goes away under the focus: it goes back to the button that asked for it.
        m_delete->setFocus();
    });
    return box;
}

// Gives the keys in the order of paneFields(). The name is left out because the heading shows it,
// and empty values get no row, so filling or clearing a field changes this list and makes
// buildFields() start anew.
QStringList ItemView::shownKeys() const
{
    QStringList keys;
    if (!m_data)
        return keys;
    for (const engine::ItemField& field : paneFields(m_data->kind)) {
        const QString key = field.key.toString();
        if (key != QLatin1String("name") && !m_data->fieldValue(key).toString().isEmpty())
            keys.append(key);
    }
    return keys;
}

void ItemView::buildFields(const QStringList& keys)
{
    // With the same keys the widgets are kept and only their texts change, so a redraw does not
    // take the focus from a button in a row.
    if (m_fieldsBody && keys == m_fieldKeys)
        return;
    // The place is read before the old body is retired, while the layout can still find it. On the
    // first build the fields go where the status text stands: with actions shown that is index 5,
    // and the status text moves to 6.
    const int index = m_fieldsBody ? m_contentLayout->indexOf(m_fieldsBody) : m_contentLayout->indexOf(m_statusText);
    retireBody(m_contentLayout, m_fieldsBody);
    // These pointers lead into the retired body, so they are dropped before the new rows are made.
    m_rows.clear();
    m_codeRow = nullptr;
    m_fieldKeys = keys;
    m_fieldsBody = new QWidget(m_content);
    auto* column = new QVBoxLayout(m_fieldsBody);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (const QString& key : keys) {
        // The one-time code secret gets a row that offers a code for copying. It is not added to
        // `m_rows`, so showField() does not handle it; showState() hands it the secret.
        if (key == kOneTimeSecretField.key) {
            m_codeRow = new OneTimeCodeRow(m_context, m_clock, m_fieldsBody);
            connect(m_codeRow, &OneTimeCodeRow::copyRequested, this, [this](const QString& code) { copyValue(code); });
            column->addWidget(m_codeRow);
            continue;
        }
        const FieldRow row = fieldRow(key, m_fieldsBody);
        column->addWidget(row.caption);
        // A multiline value stands in the column itself. A one-line value shares a `line` widget
        // with its buttons, so its parent is what has to be added.
        column->addWidget(engine::fieldSpec(key)->multiline ? row.value : row.value->parentWidget());
        m_rows.append(row);
    }
    m_fieldsBody->setVisible(!keys.isEmpty());
    m_contentLayout->insertWidget(index, m_fieldsBody);
}

// The key must be one that fieldSpec() knows, as the result is used at once. Texts are left empty
// for showField(). A multiline field returns early, so it gets no reveal or copy button whatever
// its other flags say.
ItemView::FieldRow ItemView::fieldRow(const QString& key, QWidget* parent)
{
    const engine::ItemField* field = engine::fieldSpec(key);
    FieldRow row;
    row.key = key;
    row.caption = makePaneText(QString(), QStringLiteral("muted"), parent);
    if (field->multiline) {
        row.value = makePaneText(QString(), QString(), parent);
        row.value->setObjectName(QStringLiteral("value-") + key);
        // QLabel by default guesses the format, and a value that looks like HTML would be drawn as
        // rich text.
        row.value->setTextFormat(Qt::PlainText);
        return row;
    }
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    row.value = makePaneText(QString(), QString(), line);
    row.value->setObjectName(QStringLiteral("value-") + key);
    row.value->setTextFormat(Qt::PlainText);
    if (field->mono)
        row.value->setFont(monoFont(kValuePixels));
    layout->addWidget(row.value, 1);
    if (field->secret) {
        row.reveal = makeRevealToggle(key, line);
        connect(row.reveal, &QPushButton::clicked, this, [this, key] {
            // remove() tells whether the key was there: the first press finds nothing and inserts
            // it, the second takes it out. The set outlives the rows, so a revealed field stays
            // revealed when the fields are rebuilt.
            if (!m_revealed.remove(key))
                m_revealed.insert(key);
            for (const FieldRow& shown : std::as_const(m_rows)) {
                if (shown.key == key)
                    showField(shown);
            }
        });
        layout->addWidget(row.reveal);
    }
    if (field->copy) {
        row.copy = makePaneButton(QStringLiteral("copy-") + key, QString(), QStringLiteral("link"), line);
        // The value as stored when pressed: a reload may have changed it since the button was made.
        connect(row.copy, &QPushButton::clicked, this, [this, key] {
            if (m_data)
                copyValue(m_data->fieldValue(key).toString());
        });
        layout->addWidget(row.copy);
    }
    return row;
}

void ItemView::showState()
{
    const Dictionary& texts = m_context.dictionary();
    // Exactly one of three parts is visible: the loading text while `m_loading` is set, the
    // content when both detail and parsed data are there, else the "not found" text.
    const bool loaded = !m_loading && m_detail && m_data;
    m_loadingText->setText(texts.text(QStringLiteral("loading")));
    m_loadingText->setVisible(m_loading);
    m_missing->setText(errorText(texts, QStringLiteral("not_found")));
    m_missing->setVisible(!m_loading && !loaded);
    m_content->setVisible(loaded);
    if (!loaded)
        return;

    const engine::Item& item = *m_data;
    const QString& name = item.name;
    m_avatar->setDark(m_context.isDarkTheme());
    m_avatar->setItem(name, m_summary.url, m_summary.icon, m_brands);
    m_name->setText(anchored(name, false, texts.direction()));
    QString kindLine = texts.text(QStringLiteral("kinds.") + engine::toWord(item.kind));
    if (m_detail->vault)
        kindLine +=
            kDot + fillTemplate(texts.text(QStringLiteral("shared")), {{QStringLiteral("vault"), *m_detail->vault}});
    if (item.favorite)
        kindLine += kDot + QChar(0x2605) + QLatin1Char(' ') + texts.text(QStringLiteral("favorite"));
    m_kindLine->setText(kindLine);
    const QString level = engine::toWord(item.importance);
    QString importanceLine = texts.text(QStringLiteral("importance.") + level);
    const QString& folderId = item.folderId;
    // With no folder, or with one that matches no section in the list, the line shows the
    // importance alone.
    for (const crypto::Section& section : m_sections) {
        if (!folderId.isEmpty() && section.id == folderId)
            importanceLine += kDot + texts.text(QStringLiteral("sectionField")) + QStringLiteral(": ") + section.name;
    }
    m_dot->setLevel(level, texts);
    m_importanceLine->setText(importanceLine);

    const bool offline = m_context.status().offline;
    // An item without a vault counts as writable here whatever `editable` says; the flag matters
    // only for a shared one.
    const bool readOnly = m_detail->vault && !m_detail->editable;
    m_readOnly->setText(texts.text(QStringLiteral("readOnlyShared")));
    m_readOnly->setVisible(readOnly);
    showActions(!readOnly);
    if (m_actions) {
        setPaneButtonText(m_edit, texts.text(QStringLiteral("edit")));
        m_edit->setEnabled(!offline);
        setPaneButtonText(m_delete, texts.text(QStringLiteral("delete")));
        m_delete->setEnabled(!offline && !m_deleting);
        m_confirm->setAccessibleName(texts.text(QStringLiteral("delete")));
        m_confirmText->setText(
            fillTemplate(texts.text(QStringLiteral("deleteConfirm")), {{QStringLiteral("name"), name}}));
        setPaneButtonText(m_confirmYes, texts.text(QStringLiteral("deleteYes")));
        m_confirmYes->setEnabled(!m_deleting);
        setPaneButtonText(m_confirmCancel, texts.text(QStringLiteral("cancel")));
        m_confirm->setVisible(m_confirming);
    }

    // The rows must match the current data before they are filled, as showField() works on
    // `m_rows`.
    buildFields(shownKeys());
    for (const FieldRow& row : std::as_const(m_rows))
        showField(row);
    // Set on every redraw, because a reload can bring another secret while the keys, and so the
    // row, stay the same.
    if (m_codeRow)
        m_codeRow->setSecret(item.totpSecret);
    m_statusText->setText(m_status);
    m_statusText->setVisible(!m_status.isEmpty());
}

// Needs `m_data`, so it is called only once an item is loaded. A multiline value is written as it
// is, without mask or direction mark.
void ItemView::showField(const FieldRow& row)
{
    const Dictionary& texts = m_context.dictionary();
    const engine::ItemField* field = engine::fieldSpec(row.key);
    const QString label = itemFieldLabel(texts, row.key);
    const QString value = m_data->fieldValue(row.key).toString();
    row.caption->setText(label);
    if (field->multiline) {
        row.value->setText(value);
        return;
    }
    const bool revealed = m_revealed.contains(row.key);
    QString shown = value;
    // The mask comes before any formatting, so a secret card number is formatted only once
    // revealed. The copy button reads the stored value, not this shown text. A `number` field of
    // another kind is not formatted.
    if (field->secret && !revealed)
        shown = maskedValue();
    else if (row.key == QLatin1String("number") && m_data->kind == engine::ItemKind::Card)
        shown = engine::formatCardNumber(value);
    row.value->setText(anchored(shown, field->ltr, texts.direction()));
    row.value->setAccessibleName(label);
    if (row.reveal)
        showReveal(row.reveal, texts, label, revealed);
    if (row.copy) {
        row.copy->setText(texts.text(QStringLiteral("copy")));
        row.copy->setAccessibleName(texts.text(QStringLiteral("copy")) + QLatin1Char(' ') + label);
    }
}

// Serves the field buttons and the code row. The value is taken by copy because the coroutine may
// suspend, and a reference could outlast the caller's string.
QCoro::Task<> ItemView::copyValue(QString value)
{
    QCoro::Task<bool> copying = copyToClipboard(m_bridge, std::move(value));
    const std::optional<bool> copied = co_await guarded(this, copying);
    if (!copied)
        co_return;
    m_status = copyFeedback(m_context.dictionary(), *copied);
    showState();
}

QCoro::Task<> ItemView::deleteItem()
{
    // `m_deleting` turns away a second call while the first still waits for its answer.
    if (m_deleting || !m_detail)
        co_return;
    m_deleting = true;
    showState();
    // Copied before the wait, since a reload may replace `m_detail` meanwhile. The version goes
    // along, and a VersionConflict answer gets its own signal below.
    const QString id = m_detail->id;
    const qint64 version = m_detail->version;
    QCoro::Task<engine::ItemWriteResult> deleting = m_engine.deleteItem(id, version);
    const std::optional<engine::ItemWriteResult> answer = co_await guarded(this, deleting);
    if (!answer)
        co_return;
    const engine::ItemWriteResult& result = *answer;
    // The flags are cleared and the view redrawn before any signal, so a receiver finds it at
    // rest. The question closes after a failure too, and another try starts from the delete
    // button. Nothing of the view is used after the signal.
    m_deleting = false;
    m_confirming = false;
    showState();
    if (result.ok)
        Q_EMIT deleted();
    else if (result.error == engine::EngineError::VersionConflict)
        Q_EMIT conflict();
    else
        Q_EMIT failed(errorText(m_context.dictionary(), result.error));
}

} // namespace tamrel::ui

#include "moc_ItemView.cpp"
