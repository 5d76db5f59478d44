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
#include "ui/item/PaneWidgets.h"
#include "ui/theme/Fonts.h"
#include "ui/vault/ImportanceDot.h"
#include "ui/vault/ItemAvatar.h"
#include "ui/widgets/CopyFeedback.h"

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
    const QChar mark(page == Qt::RightToLeft ? 0x200F : 0x200E);
    return QString(mark) + (ltr ? isolateLeftToRight(value) : value);
}

} // namespace

ItemView::ItemView(ScreenContext& context, engine::VaultEngine& engine, bridge::HostBridge& bridge,
                   engine::ItemSummary summary, crypto::SectionList sections, const BrandTable* brands, QWidget* parent)
    : QWidget(parent), m_context(context), m_engine(engine), m_bridge(bridge), m_summary(std::move(summary)),
      m_sections(std::move(sections)), m_brands(brands)
{
    setObjectName(QStringLiteral("itemView"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &ItemView::render);
    connect(&m_context, &ScreenContext::statusChanged, this, &ItemView::render);
    connect(&m_context, &ScreenContext::themeChanged, this, &ItemView::render);
    render();
    load();
}

QCoro::Task<> ItemView::load()
{
    QCoro::Task<std::optional<engine::ItemDetail>> loading = m_engine.item(m_summary.id);
    std::optional<std::optional<engine::ItemDetail>> detail = co_await guarded(this, loading);
    if (!detail)
        co_return;
    m_loading = false;
    m_detail = std::move(*detail);
    if (m_detail)
        m_data = engine::parseItem(m_detail->data);
    render();
    Q_EMIT loaded();
}

void ItemView::render()
{
    const QString focused = focusWidget() ? focusWidget()->objectName() : QString();
    retireBody(m_layout, m_body);
    m_body = new QWidget(this);
    m_layout->addWidget(m_body);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const Dictionary& texts = m_context.dictionary();

    if (m_loading) {
        column->addWidget(makePaneText(texts.text(QStringLiteral("loading")), QStringLiteral("muted"), m_body));
        column->addStretch();
        return;
    }
    if (!m_detail || !m_data) {
        auto* missing = makePaneText(errorText(texts, QStringLiteral("not_found")), QStringLiteral("danger"), m_body);
        missing->setObjectName(QStringLiteral("itemMissing"));
        column->addWidget(missing);
        column->addStretch();
        return;
    }
    const QJsonObject& record = *m_data;
    const QString kind = record.value(QLatin1String("kind")).toString();
    const QString name = record.value(QLatin1String("name")).toString();

    auto* headingRow = new QHBoxLayout;
    headingRow->setSpacing(12);
    auto* avatar = new ItemAvatar(kAvatarPixels, m_body);
    avatar->setObjectName(QStringLiteral("itemAvatar"));
    avatar->setDark(m_context.isDarkTheme());
    avatar->setItem(name, m_summary.url, m_summary.icon, m_brands);
    headingRow->addWidget(avatar, 0, Qt::AlignVCenter);
    auto* heading = makePaneText(anchored(name, false, texts.direction()), QStringLiteral("title"), m_body);
    heading->setObjectName(QStringLiteral("itemName"));
    headingRow->addWidget(heading, 1, Qt::AlignVCenter);
    column->addLayout(headingRow);
    QString kindLine = texts.text(QStringLiteral("kinds.") + kind);
    if (m_detail->vault)
        kindLine +=
            kDot + fillTemplate(texts.text(QStringLiteral("shared")), {{QStringLiteral("vault"), *m_detail->vault}});
    if (record.value(QLatin1String("favorite")).toBool())
        kindLine += kDot + QChar(0x2605) + QLatin1Char(' ') + texts.text(QStringLiteral("favorite"));
    column->addWidget(makePaneText(kindLine, QStringLiteral("muted"), m_body));
    const QString level = record.value(QLatin1String("importance")).toString();
    QString importanceLine = texts.text(QStringLiteral("importance.") + level);
    const QString folderId = record.value(QLatin1String("folderId")).toString();
    for (const crypto::Section& section : m_sections) {
        if (!folderId.isEmpty() && section.id == folderId)
            importanceLine += kDot + texts.text(QStringLiteral("sectionField")) + QStringLiteral(": ") + section.name;
    }
    auto* importanceRow = new QHBoxLayout;
    importanceRow->setSpacing(8);
    auto* dot = new ImportanceDot(m_body);
    dot->setObjectName(QStringLiteral("importanceDot"));
    dot->setLevel(level, texts);
    importanceRow->addWidget(dot, 0, Qt::AlignVCenter);
    importanceRow->addWidget(makePaneText(importanceLine, QStringLiteral("muted"), m_body), 1);
    column->addLayout(importanceRow);

    const bool offline = m_context.status().offline;
    if (m_detail->vault && !m_detail->editable) {
        auto* readOnly =
            makePaneText(texts.text(QStringLiteral("readOnlyShared")), QStringLiteral("warningBox"), m_body);
        readOnly->setObjectName(QStringLiteral("readOnlyShared"));
        column->addWidget(readOnly);
    } else {
        auto* actions = new QHBoxLayout;
        auto* edit = makePaneButton(QStringLiteral("edit"), texts.text(QStringLiteral("edit")), QString(), m_body);
        edit->setEnabled(!offline);
        auto* remove = makePaneButton(QStringLiteral("delete"), texts.text(QStringLiteral("delete")),
                                      QStringLiteral("dangerOutline"), m_body);
        remove->setEnabled(!offline && !m_deleting);
        actions->addWidget(edit);
        actions->addWidget(remove);
        actions->addStretch();
        column->addLayout(actions);
        connect(edit, &QPushButton::clicked, this, [this] { Q_EMIT editRequested(*m_detail); });
        connect(remove, &QPushButton::clicked, this, [this] {
            m_confirming = true;
            render();
            if (auto* cancel = m_body->findChild<QPushButton*>(QStringLiteral("deleteCancel")))
                cancel->setFocus();
        });
        if (m_confirming)
            column->addWidget(confirmation());
    }

    for (const engine::ItemField& field : engine::fieldsForKind(kind)) {
        const QString key = field.key.toString();
        const QString value = record.value(key).toString();
        if (key == QLatin1String("name") || value.isEmpty())
            continue;
        column->addWidget(makePaneText(itemFieldLabel(texts, key), QStringLiteral("muted"), m_body));
        column->addWidget(fieldRow(key, value));
    }
    auto* status = makePaneText(m_status, QStringLiteral("status"), m_body);
    status->setObjectName(QStringLiteral("itemStatus"));
    status->setAccessibleDescription(QStringLiteral("status"));
    status->setVisible(!m_status.isEmpty());
    column->addWidget(status);
    column->addStretch();

    if (!focused.isEmpty()) {
        if (auto* again = m_body->findChild<QWidget*>(focused))
            again->setFocus();
    }
}

QWidget* ItemView::fieldRow(const QString& key, const QString& value)
{
    const Dictionary& texts = m_context.dictionary();
    const engine::ItemField* field = engine::fieldSpec(key);
    const QString label = itemFieldLabel(texts, key);
    if (field->multiline) {
        auto* block = makePaneText(value, QString(), m_body);
        block->setObjectName(QStringLiteral("value-") + key);
        block->setTextFormat(Qt::PlainText);
        return block;
    }
    auto* row = new QWidget(m_body);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const bool revealed = m_revealed.contains(key);
    QString shown = value;
    if (field->secret && !revealed)
        shown = maskedValue();
    else if (key == QLatin1String("number") && m_data->value(QLatin1String("kind")) == QLatin1String("card"))
        shown = engine::formatCardNumber(value);
    auto* text = makePaneText(anchored(shown, field->ltr, texts.direction()), QString(), row);
    text->setObjectName(QStringLiteral("value-") + key);
    text->setTextFormat(Qt::PlainText);
    text->setAccessibleName(label);
    if (field->mono)
        text->setFont(monoFont(kValuePixels));
    layout->addWidget(text, 1);
    if (field->secret) {
        auto* toggle = makeRevealToggle(texts, key, label, revealed, row);
        connect(toggle, &QPushButton::clicked, this, [this, key] {
            if (!m_revealed.remove(key))
                m_revealed.insert(key);
            render();
        });
        layout->addWidget(toggle);
    }
    if (field->copy) {
        auto* copy = makePaneButton(QStringLiteral("copy-") + key, texts.text(QStringLiteral("copy")),
                                    QStringLiteral("link"), row);
        copy->setAccessibleName(texts.text(QStringLiteral("copy")) + QLatin1Char(' ') + label);
        connect(copy, &QPushButton::clicked, this, [this, value] { copyValue(value); });
        layout->addWidget(copy);
    }
    return row;
}

QCoro::Task<> ItemView::copyValue(QString value)
{
    QCoro::Task<bool> copying = copyToClipboard(m_bridge, std::move(value));
    const std::optional<bool> copied = co_await guarded(this, copying);
    if (!copied)
        co_return;
    m_status = copyFeedback(m_context.dictionary(), *copied);
    render();
}

QWidget* ItemView::confirmation()
{
    const Dictionary& texts = m_context.dictionary();
    auto* box = new QFrame(m_body);
    box->setObjectName(QStringLiteral("deleteConfirm"));
    box->setProperty("role", QStringLiteral("card"));
    box->setAccessibleName(texts.text(QStringLiteral("delete")));
    box->setAccessibleDescription(QStringLiteral("alertdialog"));
    auto* column = new QVBoxLayout(box);
    const QString name = m_data->value(QLatin1String("name")).toString();
    column->addWidget(makePaneText(
        fillTemplate(texts.text(QStringLiteral("deleteConfirm")), {{QStringLiteral("name"), name}}), QString(), box));
    auto* buttons = new QHBoxLayout;
    auto* yes = makePaneButton(QStringLiteral("deleteYes"), texts.text(QStringLiteral("deleteYes")),
                               QStringLiteral("danger"), box);
    yes->setEnabled(!m_deleting);
    auto* cancel = makePaneButton(QStringLiteral("deleteCancel"), texts.text(QStringLiteral("cancel")), QString(), box);
    buttons->addWidget(yes);
    buttons->addWidget(cancel);
    buttons->addStretch();
    column->addLayout(buttons);
    connect(yes, &QPushButton::clicked, this, [this] { deleteItem(); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_confirming = false;
        render();
    });
    return box;
}

QCoro::Task<> ItemView::deleteItem()
{
    if (m_deleting || !m_detail)
        co_return;
    m_deleting = true;
    render();
    const QString id = m_detail->id;
    const qint64 version = m_detail->version;
    QCoro::Task<engine::ItemWriteResult> deleting = m_engine.deleteItem(id, version);
    const std::optional<engine::ItemWriteResult> answer = co_await guarded(this, deleting);
    if (!answer)
        co_return;
    const engine::ItemWriteResult& result = *answer;
    m_deleting = false;
    m_confirming = false;
    render();
    if (result.ok)
        Q_EMIT deleted();
    else if (result.error == engine::EngineError::VersionConflict)
        Q_EMIT conflict();
    else
        Q_EMIT failed(errorText(m_context.dictionary(), result.error));
}

} // namespace tamrel::ui

#include "moc_ItemView.cpp"
