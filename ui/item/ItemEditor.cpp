#include "ui/item/ItemEditor.h"

#include "crypto/GeneratorOptions.h"
#include "engine/ItemFields.h"
#include "engine/ItemRecord.h"
#include "ui/context/Guarded.h"
#include "ui/context/PreferenceStore.h"
#include "ui/context/ScreenContext.h"
#include "ui/i18n/ErrorTexts.h"
#include "ui/i18n/TextTemplate.h"
#include "ui/item/ItemTexts.h"
#include "ui/item/PaneWidgets.h"
#include "ui/theme/Fonts.h"
#include "ui/widgets/FieldWithButtons.h"
#include "ui/widgets/LeftToRightInput.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

constexpr int kMonoPixels = 14;
constexpr int kTextAreaRows = 4;
const QString kKind = QStringLiteral("kind");
const QString kFolderId = QStringLiteral("folderId");
const QString kPassword = QStringLiteral("password");
const QString kGeneratorPreference = QStringLiteral("tamrel.generator");

QString inputId(const QString& key)
{
    return QStringLiteral("item-") + key;
}

} // namespace

ItemEditor::ItemEditor(ScreenContext& context, engine::VaultEngine& engine, Start start, crypto::SectionList sections,
                       QList<engine::SharedVaultInfo> sharedVaults, QWidget* parent)
    : QWidget(parent), m_context(context), m_engine(engine), m_detail(std::move(start.detail)),
      m_sections(std::move(sections))
{
    setObjectName(QStringLiteral("itemEditor"));
    for (const engine::SharedVaultInfo& vault : sharedVaults) {
        if (vault.editable)
            m_editableShared.append(vault);
    }
    const std::optional<QJsonObject> stored = m_detail ? engine::parseItem(m_detail->data) : std::nullopt;
    if (stored) {
        m_form = *stored;
    } else {
        m_form = engine::blankItem(start.kind);
        m_form.insert(kFolderId, start.folderId);
        if (start.password)
            m_form.insert(kPassword, *start.password);
    }
    // The fields scroll; the footer with the error and the actions stays at the drawer's bottom, in view
    // however long the form and however low the window.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("paneScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* fields = new QWidget;
    fields->setObjectName(QStringLiteral("editorFields"));
    m_layout = new QVBoxLayout(fields);
    m_layout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(fields);
    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("editorFooter"));
    m_footerLayout = new QVBoxLayout(m_footer);
    m_footerLayout->setContentsMargins(0, 12, 0, 0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(scroll, 1);
    column->addWidget(m_footer);
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &ItemEditor::render);
    render();
}

bool ItemEditor::isShared() const
{
    return m_detail ? m_detail->vault.has_value() : !m_target.isEmpty();
}

void ItemEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    if (!m_detail) {
        if (auto* name = findChild<QLineEdit*>(inputId(QStringLiteral("name"))))
            name->setFocus();
    }
}

void ItemEditor::setFormValue(const QString& key, const QJsonValue& value)
{
    m_form.insert(key, value);
}

void ItemEditor::render()
{
    QWidget* focus = focusWidget();
    const QString focused = focus && isAncestorOf(focus) ? focus->objectName() : QString();
    retireBody(m_layout, m_body);
    retireBody(m_footerLayout, m_footerBody);
    m_body = new QWidget(m_layout->parentWidget());
    m_layout->addWidget(m_body);
    m_footerBody = new QWidget(m_footer);
    m_footerLayout->addWidget(m_footerBody);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const Dictionary& texts = m_context.dictionary();
    const QString kind = m_form.value(kKind).toString();

    const QString title =
        m_detail ? fillTemplate(texts.text(QStringLiteral("editTitle")),
                                {{QStringLiteral("name"), m_detail->data.value(QLatin1String("name")).toString()}})
                 : texts.text(QStringLiteral("newTitle.") + kind);
    auto* heading = makePaneText(title, QStringLiteral("heading"), m_body);
    heading->setObjectName(QStringLiteral("editorTitle"));
    column->addWidget(heading);

    if (!m_detail) {
        auto* kinds = new QWidget(m_body);
        kinds->setObjectName(QStringLiteral("item-kinds"));
        kinds->setAccessibleName(texts.text(QStringLiteral("kinds.all")));
        auto* row = new QHBoxLayout(kinds);
        row->setContentsMargins(0, 0, 0, 0);
        auto* group = new QButtonGroup(kinds);
        for (const QString& choice : engine::itemKinds()) {
            auto* pill = new QRadioButton(texts.text(QStringLiteral("kinds.") + choice), kinds);
            pill->setObjectName(QStringLiteral("kind-") + choice);
            pill->setProperty("variant", QStringLiteral("pill"));
            pill->setAccessibleName(pill->text());
            pill->setChecked(choice == kind);
            group->addButton(pill);
            row->addWidget(pill);
            connect(pill, &QRadioButton::clicked, this, [this, choice] {
                if (m_form.value(kKind) == choice)
                    return;
                m_form.insert(kKind, choice);
                m_form.insert(QStringLiteral("category"), engine::categoryForKind(choice));
                render();
            });
        }
        row->addStretch();
        column->addWidget(kinds);

        if (!m_editableShared.isEmpty()) {
            column->addWidget(makePaneText(texts.text(QStringLiteral("saveIn")), QString(), m_body));
            auto* target = new QComboBox(m_body);
            target->setObjectName(QStringLiteral("item-vault"));
            target->setAccessibleName(texts.text(QStringLiteral("saveIn")));
            target->addItem(texts.text(QStringLiteral("personalVault")), QString());
            for (const engine::SharedVaultInfo& vault : std::as_const(m_editableShared))
                target->addItem(
                    fillTemplate(texts.text(QStringLiteral("shared")), {{QStringLiteral("vault"), vault.name}}),
                    vault.id);
            target->setCurrentIndex(qMax(0, target->findData(m_target)));
            connect(target, &QComboBox::currentIndexChanged, this, [this, target] {
                m_target = target->currentData().toString();
                render();
            });
            column->addWidget(target);
        }
    }

    for (const engine::ItemField& field : engine::fieldsForKind(kind)) {
        const QString key = field.key.toString();
        auto* label = makePaneText(itemFieldLabel(texts, key), QString(), m_body);
        QWidget* input = fieldInput(key, m_body);
        label->setBuddy(input);
        column->addWidget(label);
        column->addWidget(input);
    }

    auto* selects = new QHBoxLayout;
    auto* importanceColumn = new QVBoxLayout;
    auto* importance = new QComboBox(m_body);
    importance->setObjectName(QStringLiteral("item-importance"));
    importance->setAccessibleName(texts.text(QStringLiteral("importanceField")));
    for (const QString& level : engine::importanceLevels())
        importance->addItem(texts.text(QStringLiteral("importance.") + level), level);
    importance->setCurrentIndex(qMax(0, importance->findData(m_form.value(QLatin1String("importance")).toString())));
    connect(importance, &QComboBox::currentIndexChanged, this,
            [this, importance] { setFormValue(QStringLiteral("importance"), importance->currentData().toString()); });
    importanceColumn->addWidget(makePaneText(importance->accessibleName(), QString(), m_body));
    importanceColumn->addWidget(importance);
    selects->addLayout(importanceColumn, 1);
    if (!isShared()) {
        auto* sectionColumn = new QVBoxLayout;
        auto* section = new QComboBox(m_body);
        section->setObjectName(QStringLiteral("item-section"));
        section->setAccessibleName(texts.text(QStringLiteral("sectionField")));
        section->addItem(texts.text(QStringLiteral("noSection")), QString());
        for (const crypto::Section& known : std::as_const(m_sections))
            section->addItem(known.name, known.id);
        const QString folderId = m_form.value(kFolderId).toString();
        if (section->findData(folderId) < 0)
            section->addItem(texts.text(QStringLiteral("noSection")), folderId); // a section removed meanwhile
        section->setCurrentIndex(section->findData(folderId));
        connect(section, &QComboBox::currentIndexChanged, this,
                [this, section] { setFormValue(kFolderId, section->currentData().toString()); });
        sectionColumn->addWidget(makePaneText(section->accessibleName(), QString(), m_body));
        sectionColumn->addWidget(section);
        selects->addLayout(sectionColumn, 1);
    }
    column->addLayout(selects);

    auto* favorite = new QCheckBox(texts.text(QStringLiteral("favorite")), m_body);
    favorite->setObjectName(QStringLiteral("item-favorite"));
    favorite->setAccessibleName(favorite->text());
    favorite->setChecked(m_form.value(QLatin1String("favorite")).toBool());
    connect(favorite, &QCheckBox::toggled, this, [this](bool on) { setFormValue(QStringLiteral("favorite"), on); });
    column->addWidget(favorite);

    column->addStretch();

    // The error stands beside the button whose press it answers.
    auto* footer = new QVBoxLayout(m_footerBody);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(10);
    auto* error = makePaneText(m_error, QStringLiteral("danger"), m_footerBody);
    error->setObjectName(QStringLiteral("editorError"));
    error->setAccessibleDescription(QStringLiteral("alert"));
    error->setVisible(!m_error.isEmpty());
    footer->addWidget(error);
    auto* buttons = new QHBoxLayout;
    auto* submit = makePaneButton(QStringLiteral("save"),
                                  texts.text(m_saving ? QStringLiteral("loading") : QStringLiteral("save")),
                                  QStringLiteral("primary"), m_footerBody);
    submit->setEnabled(!m_saving);
    submit->setDefault(true);
    auto* cancel =
        makePaneButton(QStringLiteral("cancel"), texts.text(QStringLiteral("cancel")), QString(), m_footerBody);
    cancel->setEnabled(!m_saving);
    buttons->addWidget(submit);
    buttons->addWidget(cancel);
    buttons->addStretch();
    footer->addLayout(buttons);
    connect(submit, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel, &QPushButton::clicked, this, &ItemEditor::cancelled);

    // The failing field takes the focus, so the message and the field are read together.
    const QString focusName = m_errorField ? inputId(*m_errorField) : focused;
    if (!focusName.isEmpty()) {
        QWidget* again = m_body->findChild<QWidget*>(focusName);
        if (!again)
            again = m_footerBody->findChild<QWidget*>(focusName);
        if (again)
            again->setFocus();
    }
}

QWidget* ItemEditor::fieldInput(const QString& key, QWidget* parent)
{
    const Dictionary& texts = m_context.dictionary();
    const engine::ItemField& field = *engine::fieldSpec(key);
    const QString label = itemFieldLabel(texts, key);
    const QString value = m_form.value(key).toString();
    const bool invalid = m_errorField == key;
    if (field.multiline) {
        // A plain-text QTextEdit rather than QPlainTextEdit: only its layout aligns each paragraph by the
        // direction of its own content (an Arabic note in an English page, and the reverse).
        auto* area = new QTextEdit(parent);
        area->setAcceptRichText(false);
        area->setObjectName(inputId(key));
        area->setAccessibleName(label);
        area->setProperty("invalid", invalid);
        area->setTabChangesFocus(true);
        area->setPlainText(value.left(field.max));
        area->setFixedHeight(area->fontMetrics().lineSpacing() * kTextAreaRows + 16);
        if (field.ltr)
            area->setLayoutDirection(Qt::LeftToRight);
        const qsizetype max = field.max;
        connect(area, &QTextEdit::textChanged, this, [this, area, key, max] {
            QString text = area->toPlainText();
            if (text.size() > max) {
                // A paste past the limit keeps its start, as a line edit would.
                text.truncate(max);
                const QSignalBlocker block(area);
                area->setPlainText(text);
                area->moveCursor(QTextCursor::End);
            }
            setFormValue(key, text);
        });
        return area;
    }
    auto* input = new QLineEdit(value);
    auto* row = new FieldWithButtons(input, parent);
    input->setObjectName(inputId(key));
    input->setAccessibleName(label);
    input->setProperty("invalid", invalid);
    input->setMaxLength(int(field.max));
    // No completion, no spell checking, no prediction: these are secrets and identifiers.
    input->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    if (field.ltr || field.secret)
        keepLeftToRight(input);
    if (field.mono)
        input->setFont(monoFont(kMonoPixels));
    const bool revealed = m_revealed.contains(key);
    if (field.secret && !revealed)
        input->setEchoMode(QLineEdit::Password);
    connect(input, &QLineEdit::textChanged, this, [this, key](const QString& text) { setFormValue(key, text); });
    connect(input, &QLineEdit::returnPressed, this, [this] { save(); }); // Enter submits, as in any form
    if (key == kPassword) {
        auto* generate =
            makePaneButton(QStringLiteral("generate"), texts.text(QStringLiteral("gen.generate")), QString(), row);
        connect(generate, &QPushButton::clicked, this, &ItemEditor::generatePassword);
        row->addButton(generate);
    }
    if (field.secret) {
        auto* toggle = makeRevealToggle(texts, key, label, revealed, row);
        connect(toggle, &QPushButton::clicked, this, [this, key] {
            if (!m_revealed.remove(key))
                m_revealed.insert(key);
            render();
        });
        row->addButton(toggle);
    }
    return row;
}

void ItemEditor::generatePassword()
{
    m_form.insert(kPassword, crypto::quickPassword(PreferenceStore::value(kGeneratorPreference)));
    m_revealed.insert(kPassword);
    render();
}

QCoro::Task<> ItemEditor::save()
{
    if (m_saving)
        co_return;
    const Dictionary& texts = m_context.dictionary();
    const std::optional<QJsonObject> stored = m_detail ? std::optional(m_detail->data) : std::nullopt;
    const engine::ItemValidation validation = engine::validateItem(m_form, stored);
    if (const std::optional<QString> message = validationMessage(texts, m_form, validation)) {
        m_error = *message;
        m_errorField = validation.field.value_or(QStringLiteral("name"));
        render();
        co_return;
    }
    m_error.clear();
    m_errorField.reset();
    m_saving = true;
    render();

    QJsonObject record = validation.data;
    record.insert(QStringLiteral("needsReview"), false);
    if (isShared())
        record.insert(kFolderId, QString()); // sections are personal
    const std::optional<QString> id = m_detail ? std::optional(m_detail->id) : std::nullopt;
    const qint64 version = m_detail ? m_detail->version : 0;
    const std::optional<QString> target = m_detail || m_target.isEmpty() ? std::nullopt : std::optional(m_target);
    QCoro::Task<engine::ItemWriteResult> saving = m_engine.saveItem(id, record, version, target);
    const std::optional<engine::ItemWriteResult> answer = co_await guarded(this, saving);
    if (!answer)
        co_return;
    const engine::ItemWriteResult& result = *answer;
    m_saving = false;
    if (result.ok) {
        render();
        Q_EMIT saved(result.id);
        co_return;
    }
    const std::optional<QJsonObject> base = stored ? engine::parseItem(*stored) : std::nullopt;
    const std::optional<QJsonObject> mine = engine::parseItem(record);
    if (result.error == engine::EngineError::VersionConflict && base && mine) {
        render();
        Pane merge;
        merge.kind = Pane::Kind::Merge;
        merge.id = m_detail->id;
        merge.base = *base;
        merge.mine = *mine;
        merge.original = record;
        merge.theirs = result.theirs;
        Q_EMIT conflict(merge);
        co_return;
    }
    m_error = ui::errorText(m_context.dictionary(), result.error);
    render();
}

} // namespace tamrel::ui

#include "moc_ItemEditor.cpp"
