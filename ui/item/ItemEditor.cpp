/*
 * Lets the user fill in or change one vault item and hands it to the engine to be stored. m_form
 * holds the values and the inputs write into it as they change, so buildFields can drop the inputs
 * and build them anew from it when the kind changes. Widgets are made with empty captions;
 * retranslate fills these in and ends in showState, which brings errors, the saving state and
 * hidden values onto the screen. save checks the form, awaits the engine and then signals saved,
 * signals a conflict with the versions to merge, or shows an error in the footer.
 */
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
#include "ui/item/OneTimeSecret.h"
#include "ui/item/PaneWidgets.h"
#include "ui/theme/Fonts.h"
#include "ui/widgets/FieldWithButtons.h"
#include "ui/widgets/LeftToRightInput.h"
#include "ui/widgets/StyleProperty.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

constexpr int kMonoPixels = 14;
constexpr int kTextAreaRows = 4;
const QString kPassword = QStringLiteral("password");
// Has to equal GeneratorPanel::kPreferenceKey, under which the generator panel writes the options
// that generatePassword reads.
const QString kGeneratorPreference = QStringLiteral("tamrel.generator");

QString inputId(const QString& key)
{
    return QStringLiteral("item-") + key;
}

} // namespace

// The form is settled before any input is built, since the inputs take their starting values from
// m_form. The closing retranslate uses the title, importance, favorite and footer widgets without
// a null check, so it has to come after all of them are built. The section choice appears only
// then, through showState.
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
    // Without a detail, or when its item does not parse, the form starts as a blank item of
    // start.kind with the given section and password.
    const std::optional<engine::Item> stored = m_detail ? engine::parseItem(m_detail->item) : std::nullopt;
    if (stored) {
        m_form = *stored;
    } else {
        m_form = engine::blankItem(start.kind);
        m_form.folderId = start.folderId;
        if (start.password)
            m_form.password = *start.password;
    }
    // The fields scroll; the footer with the error and the actions stays at the drawer's bottom, in view
    // however long the form and however low the window.
    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("paneScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* fields = new QWidget;
    fields->setObjectName(QStringLiteral("editorFields"));
    m_fieldsLayout = new QVBoxLayout(fields);
    m_fieldsLayout->setContentsMargins(0, 0, 0, 0);
    m_fieldsLayout->setSpacing(10);
    m_title = makePaneText(QString(), QStringLiteral("heading"), fields);
    m_title->setObjectName(QStringLiteral("editorTitle"));
    m_fieldsLayout->addWidget(m_title);
    // Kind and vault can be chosen only for a new item. For a stored one neither widget is built,
    // which is why retranslate checks m_kinds and m_targetBox for null.
    if (!m_detail) {
        buildKinds(m_fieldsLayout);
        if (!m_editableShared.isEmpty())
            buildTarget(m_fieldsLayout);
    }
    buildFields();
    buildSelects(m_fieldsLayout);
    m_favorite = new QCheckBox(fields);
    m_favorite->setObjectName(QStringLiteral("item-favorite"));
    m_favorite->setChecked(m_form.favorite);
    connect(m_favorite, &QCheckBox::toggled, this, [this](bool on) { m_form.favorite = on; });
    m_fieldsLayout->addWidget(m_favorite);
    m_fieldsLayout->addStretch();
    scroll->setWidget(fields);
    buildFooter();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(scroll, 1);
    column->addWidget(m_footer);
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &ItemEditor::retranslate);
    retranslate();
}

void ItemEditor::buildKinds(QVBoxLayout* column)
{
    m_kinds = new QWidget(column->parentWidget());
    m_kinds->setObjectName(QStringLiteral("item-kinds"));
    auto* row = new QHBoxLayout(m_kinds);
    row->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(m_kinds);
    for (const engine::ItemKind choice : engine::kItemKinds) {
        auto* pill = new QRadioButton(m_kinds);
        pill->setObjectName(QStringLiteral("kind-") + engine::toWord(choice));
        pill->setProperty("variant", QStringLiteral("pill"));
        pill->setChecked(choice == m_form.kind);
        group->addButton(pill);
        row->addWidget(pill);
        m_kindPills.append(pill);
        // clicked comes only from the user, whereas toggled would also fire for the pill that
        // loses the choice. The kind is set before buildFields, which picks the fields by it, and
        // retranslate follows because the new labels have no text yet. Values typed for the former
        // kind stay in m_form and show again if the user goes back to it.
        connect(pill, &QRadioButton::clicked, this, [this, choice] {
            if (m_form.kind == choice)
                return;
            m_form.kind = choice;
            m_form.category = engine::categoryForKind(choice);
            buildFields();
            retranslate();
        });
    }
    row->addStretch();
    column->addWidget(m_kinds);
}

void ItemEditor::buildTarget(QVBoxLayout* column)
{
    m_targetLabel = makePaneText(QString(), QString(), column->parentWidget());
    column->addWidget(m_targetLabel);
    m_targetBox = new QComboBox(column->parentWidget());
    m_targetBox->setObjectName(QStringLiteral("item-vault"));
    // The empty id stands for the personal vault: isShared and save read an empty m_target as "no
    // shared vault". With this entry at index 0, shared vault i sits at i + 1, which retranslate
    // counts on.
    m_targetBox->addItem(QString(), QString());
    for (const engine::SharedVaultInfo& vault : std::as_const(m_editableShared))
        m_targetBox->addItem(QString(), vault.id);
    // Connected after the entries are added: the first addItem makes index 0 current and signals
    // it, and showState would then run before the selects and the footer exist.
    connect(m_targetBox, &QComboBox::currentIndexChanged, this, [this] {
        m_target = m_targetBox->currentData().toString();
        showState();
    });
    column->addWidget(m_targetBox);
}

void ItemEditor::buildSelects(QVBoxLayout* column)
{
    QWidget* parent = column->parentWidget();
    auto* selects = new QHBoxLayout;
    auto* importanceColumn = new QVBoxLayout;
    m_importanceLabel = makePaneText(QString(), QString(), parent);
    m_importance = new QComboBox(parent);
    m_importance->setObjectName(QStringLiteral("item-importance"));
    for (const engine::Importance level : engine::kImportanceLevels)
        m_importance->addItem(QString(), engine::toWord(level));
    // findData gives -1 for a level that is not in the list; qMax turns that into the first entry,
    // so the box is not left without a choice.
    m_importance->setCurrentIndex(qMax(0, m_importance->findData(engine::toWord(m_form.importance))));
    connect(m_importance, &QComboBox::currentIndexChanged, this, [this] {
        m_form.importance =
            engine::parseImportance(m_importance->currentData().toString()).value_or(engine::Importance::Normal);
    });
    importanceColumn->addWidget(m_importanceLabel);
    importanceColumn->addWidget(m_importance);
    selects->addLayout(importanceColumn, 1);
    // Stays empty here; showSection fills and clears it.
    m_sectionColumn = new QVBoxLayout;
    selects->addLayout(m_sectionColumn, 1);
    column->addLayout(selects);
}

// Runs with every showState, so both directions return early when there is nothing to change.
// m_form.folderId is left alone when the box goes, so switching to a shared vault and back selects
// the same section again.
void ItemEditor::showSection()
{
    // A shared item has no section: the choice is gone, not hidden, and comes back with the personal vault.
    if (isShared()) {
        if (!m_section)
            return;
        retireBody(m_sectionColumn, m_sectionLabel);
        retireBody(m_sectionColumn, m_section);
        m_sectionLabel = nullptr;
        m_section = nullptr;
        return;
    }
    if (m_section)
        return;
    QWidget* parent = m_fieldsLayout->parentWidget();
    m_sectionLabel = makePaneText(QString(), QString(), parent);
    m_section = new QComboBox(parent);
    m_section->setObjectName(QStringLiteral("item-section"));
    m_section->addItem(QString(), QString());
    for (const crypto::Section& known : std::as_const(m_sections))
        m_section->addItem(known.name, known.id);
    const QString folderId = m_form.folderId;
    // An id outside m_sections gets an entry of its own, so the item keeps that id unless the user
    // picks another section.
    if (m_section->findData(folderId) < 0)
        m_section->addItem(QString(), folderId); // a section removed meanwhile
    m_section->setCurrentIndex(m_section->findData(folderId));
    // Connected only once the selection is set: earlier, adding the first entry would write its
    // empty id over m_form.folderId.
    connect(m_section, &QComboBox::currentIndexChanged, this,
            [this] { m_form.folderId = m_section->currentData().toString(); });
    m_sectionColumn->addWidget(m_sectionLabel);
    m_sectionColumn->addWidget(m_section);
    // A box made later joins the end of the tab chain; this puts it back behind the importance.
    QWidget::setTabOrder(m_importance, m_section);
    retranslateSection();
}

void ItemEditor::retranslateSection()
{
    if (!m_section)
        return;
    const Dictionary& texts = m_context.dictionary();
    m_sectionLabel->setText(texts.text(QStringLiteral("sectionField")));
    m_section->setAccessibleName(m_sectionLabel->text());
    m_section->setItemText(0, texts.text(QStringLiteral("noSection")));
    // The extra entry from showSection is recognised by the count. With two sections the box holds
    // the "no section" entry and two names, 3 in all; a fourth entry is the unknown id, which is
    // shown as "no section" too.
    if (m_section->count() > m_sections.size() + 1)
        m_section->setItemText(m_section->count() - 1, texts.text(QStringLiteral("noSection")));
}

void ItemEditor::buildFooter()
{
    // The error stands beside the button whose press it answers.
    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("editorFooter"));
    auto* footer = new QVBoxLayout(m_footer);
    m_footerLayout = footer;
    placeFooterMargins();
    footer->setSpacing(10);
    m_errorLabel = makePaneText(QString(), QStringLiteral("danger"), m_footer);
    m_errorLabel->setObjectName(QStringLiteral("editorError"));
    m_errorLabel->setAccessibleDescription(QStringLiteral("alert"));
    m_errorLabel->setVisible(false);
    footer->addWidget(m_errorLabel);
    auto* buttons = new QHBoxLayout;
    m_save = makePaneButton(QStringLiteral("save"), QString(), QStringLiteral("primary"), m_footer);
    m_save->setDefault(true);
    m_cancel = makePaneButton(QStringLiteral("cancel"), QString(), QString(), m_footer);
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    footer->addLayout(buttons);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_cancel, &QPushButton::clicked, this, &ItemEditor::cancelled);
}

bool ItemEditor::isShared() const
{
    // For a stored item its own vault decides; m_target matters only for a new one.
    return m_detail ? m_detail->vault.has_value() : !m_target.isEmpty();
}

void ItemEditor::placeFooterMargins()
{
    // The drawer leaves the end margin to its panes, so that their scroll bars reach its edge; layout margins
    // are not mirrored, so each direction sets its own.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    m_footerLayout->setContentsMargins(rightToLeft ? 20 : 0, 12, rightToLeft ? 0 : 20, 0);
}

void ItemEditor::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The null check covers a direction change that comes before buildFooter has made the layout.
    if (event->type() == QEvent::LayoutDirectionChange && m_footerLayout)
        placeFooterMargins();
}

void ItemEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing moves the focus, so hiding the editor and showing it again leaves the
    // user's place alone. A stored item opens without a field being focused.
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    if (!m_detail) {
        if (QWidget* name = fieldFocus(QStringLiteral("name")))
            name->setFocus();
    }
}

void ItemEditor::setFormValue(const QString& key, const QJsonValue& value)
{
    m_form.setField(key, value);
}

// Gives null when the current kind has no such field. secretToSave uses this to tell that the
// secret is not shown, and buildFields relies on it when no field had the focus and the key is
// empty.
QWidget* ItemEditor::fieldFocus(const QString& key) const
{
    for (const FieldWidgets& widgets : m_fields) {
        if (widgets.key == key)
            return widgets.line ? static_cast<QWidget*>(widgets.line) : widgets.area;
    }
    return nullptr;
}

// Builds the inputs for the kind in m_form from the values held there. On a change of kind it puts
// the new body where the old one stood, mends the tab order and gives the focus back if the new
// kind has the same field.
void ItemEditor::buildFields()
{
    QString focusedKey;
    for (const FieldWidgets& widgets : std::as_const(m_fields)) {
        if (fieldFocus(widgets.key)->hasFocus())
            focusedKey = widgets.key;
    }
    const bool replacing = m_fieldsBody != nullptr;
    // Taken before retireBody, while the old body is still in the layout. The first build has no
    // old body and goes to the end.
    const int index = replacing ? m_fieldsLayout->indexOf(m_fieldsBody) : m_fieldsLayout->count();
    retireBody(m_fieldsLayout, m_fieldsBody);
    m_fields.clear();
    m_fieldsBody = new QWidget(m_fieldsLayout->parentWidget());
    auto* column = new QVBoxLayout(m_fieldsBody);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    for (const engine::ItemField& field : paneFields(m_form.kind)) {
        FieldWidgets widgets = fieldInput(field, m_fieldsBody);
        column->addWidget(widgets.label);
        // A line input is laid out through its parent, so that the buttons beside it come along; a
        // text area goes in directly.
        column->addWidget(widgets.line ? widgets.line->parentWidget() : widgets.area);
        if (widgets.key == kOneTimeSecretField.key) {
            // Its message stands under it rather than in the footer: it says what the field wants.
            widgets.error = makePaneText(QString(), QStringLiteral("danger"), m_fieldsBody);
            widgets.error->setObjectName(QStringLiteral("item-totpSecret-error"));
            widgets.error->setAccessibleDescription(QStringLiteral("alert"));
            widgets.error->setVisible(false);
            column->addWidget(widgets.error);
        }
        m_fields.append(widgets);
    }
    m_fieldsLayout->insertWidget(index, m_fieldsBody);
    if (!replacing)
        return;
    // New widgets join the end of the tab chain; the fields belong between the kind choice and the selects.
    QWidget* previous = m_targetBox ? static_cast<QWidget*>(m_targetBox) : m_kindPills.constLast();
    // Only a click on a kind pill rebuilds the fields, so m_kindPills is not empty when previous
    // is taken from it. Within a field the order is input, generate, reveal; a button the field
    // lacks is skipped, and the next field follows on from the last one present.
    for (const FieldWidgets& widgets : std::as_const(m_fields)) {
        for (QWidget* next : {fieldFocus(widgets.key), static_cast<QWidget*>(widgets.generate),
                              static_cast<QWidget*>(widgets.reveal)}) {
            if (!next)
                continue;
            QWidget::setTabOrder(previous, next);
            previous = next;
        }
    }
    if (QWidget* again = fieldFocus(focusedKey))
        again->setFocus();
}

// Both branches set the starting text before they connect, so building an input does not write to
// m_form. A stored value longer than field.max is shown cut, while m_form keeps it whole until the
// field is edited.
ItemEditor::FieldWidgets ItemEditor::fieldInput(const engine::ItemField& field, QWidget* parent)
{
    const QString key = field.key.toString();
    const QString value = m_form.fieldValue(key).toString();
    FieldWidgets widgets;
    widgets.key = key;
    widgets.label = makePaneText(QString(), QString(), parent);
    if (field.multiline) {
        // A plain-text QTextEdit rather than QPlainTextEdit: only its layout aligns each paragraph by the
        // direction of its own content (an Arabic note in an English page, and the reverse).
        auto* area = new QTextEdit(parent);
        area->setAcceptRichText(false);
        area->setObjectName(inputId(key));
        area->setProperty("invalid", false);
        // Otherwise Tab would type a tab character and the keyboard could not move on to the next
        // field.
        area->setTabChangesFocus(true);
        area->setPlainText(value.left(field.max));
        // Room for four lines and 16 pixels more: with a line spacing of 17 that is 4 * 17 + 16 =
        // 84.
        area->setFixedHeight(area->fontMetrics().lineSpacing() * kTextAreaRows + 16);
        if (field.ltr)
            area->setLayoutDirection(Qt::LeftToRight);
        const qsizetype max = field.max;
        connect(area, &QTextEdit::textChanged, this, [this, area, key, max] {
            QString text = area->toPlainText();
            if (text.size() > max) {
                // A paste past the limit keeps its start, as a line edit would.
                text.truncate(max);
                // setPlainText would signal textChanged and run this handler again, so signals are
                // blocked. It also puts the cursor at the start, hence the move to the end. With a
                // limit of 10, a paste that makes 12 characters leaves the first 10, and those go
                // to m_form once.
                const QSignalBlocker block(area);
                area->setPlainText(text);
                area->moveCursor(QTextCursor::End);
            }
            setFormValue(key, text);
        });
        widgets.area = area;
        widgets.label->setBuddy(area);
        return widgets;
    }
    auto* input = new QLineEdit(value);
    auto* row = new FieldWithButtons(input, parent);
    input->setObjectName(inputId(key));
    input->setProperty("invalid", false);
    input->setMaxLength(int(field.max));
    // No completion, no spell checking, no prediction: these are secrets and identifiers.
    input->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    if (field.ltr || field.secret)
        keepLeftToRight(input);
    if (field.mono)
        input->setFont(monoFont(kMonoPixels));
    connect(input, &QLineEdit::textChanged, this, [this, key](const QString& text) { setFormValue(key, text); });
    connect(input, &QLineEdit::returnPressed, this, [this] { save(); }); // Enter submits, as in any form
    if (key == kPassword) {
        widgets.generate = makePaneButton(QStringLiteral("generate"), QString(), QString(), row);
        connect(widgets.generate, &QPushButton::clicked, this, &ItemEditor::generatePassword);
        row->addButton(widgets.generate);
    }
    if (field.secret) {
        widgets.reveal = makeRevealToggle(key, row);
        connect(widgets.reveal, &QPushButton::clicked, this, [this, key] { toggleReveal(key); });
        row->addButton(widgets.reveal);
    }
    widgets.line = input;
    widgets.label->setBuddy(row);
    return widgets;
}

void ItemEditor::retranslate()
{
    const Dictionary& texts = m_context.dictionary();
    // The title names the stored item, not the text being typed, so it holds still while the name
    // is edited.
    m_title->setText(m_detail ? fillTemplate(texts.text(QStringLiteral("editTitle")),
                                             {{QStringLiteral("name"), m_detail->item.name}})
                              : texts.text(QStringLiteral("newTitle.") + engine::toWord(m_form.kind)));
    if (m_kinds) {
        m_kinds->setAccessibleName(texts.text(QStringLiteral("kinds.all")));
        // The kind's word is read back from the object name: mid(5) drops the five characters of
        // "kind-", so the prefix set in buildKinds and this number have to change together.
        for (QRadioButton* pill : std::as_const(m_kindPills)) {
            pill->setText(texts.text(QStringLiteral("kinds.") + pill->objectName().mid(5)));
            pill->setAccessibleName(pill->text());
        }
    }
    if (m_targetBox) {
        m_targetLabel->setText(texts.text(QStringLiteral("saveIn")));
        m_targetBox->setAccessibleName(m_targetLabel->text());
        m_targetBox->setItemText(0, texts.text(QStringLiteral("personalVault")));
        for (qsizetype i = 0; i < m_editableShared.size(); ++i)
            m_targetBox->setItemText(int(i) + 1, fillTemplate(texts.text(QStringLiteral("shared")),
                                                              {{QStringLiteral("vault"), m_editableShared[i].name}}));
    }
    for (const FieldWidgets& widgets : std::as_const(m_fields)) {
        const QString label = itemFieldLabel(texts, widgets.key);
        widgets.label->setText(label);
        fieldFocus(widgets.key)->setAccessibleName(label);
        if (widgets.generate)
            setPaneButtonText(widgets.generate, texts.text(QStringLiteral("gen.generate")));
    }
    m_importanceLabel->setText(texts.text(QStringLiteral("importanceField")));
    m_importance->setAccessibleName(m_importanceLabel->text());
    for (int i = 0; i < m_importance->count(); ++i)
        m_importance->setItemText(i, texts.text(QStringLiteral("importance.") + m_importance->itemData(i).toString()));
    retranslateSection();
    m_favorite->setText(texts.text(QStringLiteral("favorite")));
    m_favorite->setAccessibleName(m_favorite->text());
    setPaneButtonText(m_cancel, texts.text(QStringLiteral("cancel")));
    showState();
}

// Carries the error, the refused secret, the saving state, the chosen vault and the revealed
// fields to the widgets; code that changes one of the first four calls this afterwards. It sets
// everything from the members each time, so an extra call does no harm.
void ItemEditor::showState()
{
    const Dictionary& texts = m_context.dictionary();
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    setPaneButtonText(m_save, texts.text(m_saving ? QStringLiteral("loading") : QStringLiteral("save")));
    m_save->setEnabled(!m_saving);
    m_cancel->setEnabled(!m_saving);
    showSection();
    for (const FieldWidgets& widgets : std::as_const(m_fields)) {
        // Only the one-time secret field has an error label, so m_secretRefused can mark no other
        // field; the rest are marked through m_errorField.
        const bool secretRefused = widgets.error && m_secretRefused;
        setStyleProperty(fieldFocus(widgets.key), "invalid", m_errorField == widgets.key || secretRefused);
        if (widgets.error) {
            widgets.error->setText(secretRefused ? texts.text(QStringLiteral("totpSecretInvalid")) : QString());
            widgets.error->setVisible(secretRefused);
        }
        showReveal(widgets);
    }
}

void ItemEditor::showReveal(const FieldWidgets& widgets)
{
    if (!widgets.reveal)
        return;
    const bool revealed = m_revealed.contains(widgets.key);
    widgets.line->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    // The ui:: prefix is needed because the member of the same name hides the free function inside
    // the class.
    ui::showReveal(widgets.reveal, m_context.dictionary(), itemFieldLabel(m_context.dictionary(), widgets.key),
                   revealed);
}

void ItemEditor::toggleReveal(const QString& key)
{
    // remove tells whether the key was there, so a revealed field becomes hidden here and a hidden
    // one is added in the next line.
    if (!m_revealed.remove(key))
        m_revealed.insert(key);
    for (const FieldWidgets& widgets : std::as_const(m_fields)) {
        if (widgets.key == key)
            showReveal(widgets);
    }
}

void ItemEditor::generatePassword()
{
    // The preference is read at each press, so options changed in the generator panel meanwhile
    // already apply.
    const QString password = crypto::quickPassword(PreferenceStore::value(kGeneratorPreference));
    m_form.password = password;
    // Marked as revealed so that showState switches the field to plain text and the new password
    // can be read.
    m_revealed.insert(kPassword);
    if (auto* input = qobject_cast<QLineEdit*>(fieldFocus(kPassword)))
        input->setText(password);
    showState();
}

void ItemEditor::showSecretRefusal()
{
    // The message under the field may be below the fold; once the layout has made room for it, scroll it
    // into view, the field above it with it.
    QTimer::singleShot(0, this, [this] {
        for (const FieldWidgets& widgets : std::as_const(m_fields)) {
            if (widgets.error && widgets.error->isVisible()) {
                // The field comes first and the message second: when both do not fit, the later
                // call decides and the message stays in view.
                m_scroll->ensureWidgetVisible(widgets.line->parentWidget(), 0, 0);
                m_scroll->ensureWidgetVisible(widgets.error, 0, 8);
            }
        }
    });
}

// No value means that the secret is refused and save has to stop. The length limit is applied to
// the converted text, which is what gets stored, not to what was typed.
std::optional<QString> ItemEditor::secretToSave() const
{
    const QString& typed = m_form.totpSecret;
    // A value saved before stays as it was, and a kind that does not show the field keeps what it holds:
    // neither is the user's to correct here.
    if ((m_detail && typed == m_detail->item.totpSecret) || !fieldFocus(kOneTimeSecretField.key.toString()))
        return typed;
    const std::optional<QString> storable = storableOneTimeSecret(typed);
    if (!storable || storable->size() > kOneTimeSecretField.max)
        return std::nullopt;
    return storable;
}

QCoro::Task<> ItemEditor::save()
{
    // Enter in a line field also leads here and is not held back by the disabled button, so this
    // check is what prevents a second write while one is under way.
    if (m_saving)
        co_return;
    const Dictionary& texts = m_context.dictionary();
    const std::optional<engine::Item> stored = m_detail ? std::optional(m_detail->item) : std::nullopt;
    const engine::ItemValidation validation = engine::validateItem(m_form, stored);
    const std::optional<QString> secret = secretToSave();
    const std::optional<QString> message = validationMessage(texts, m_form, validation);
    m_secretRefused = !secret;
    // Both checks have run by now, so the footer message and the refusal under the secret field
    // can show together. When only the secret is refused, m_error is empty, the footer message
    // stays hidden and the focus goes to the secret field.
    if (message || !secret) {
        m_error = message.value_or(QString());
        m_errorField = message ? std::optional(validation.field.value_or(QStringLiteral("name"))) : std::nullopt;
        showState();
        // The first failing field takes the focus, so the message and the field are read together.
        const QString failing = m_errorField.value_or(kOneTimeSecretField.key.toString());
        if (QWidget* input = fieldFocus(failing))
            input->setFocus();
        if (!message)
            showSecretRefusal();
        co_return;
    }
    m_error.clear();
    m_errorField.reset();
    m_saving = true;
    showState();

    // Relies on validationMessage giving a text whenever validation.data is empty. The changes
    // below go into this copy; m_form keeps the secret as typed and its section, so after a failed
    // save it still matches the inputs.
    engine::Item record = *validation.data;
    record.totpSecret = *secret;
    record.needsReview = false;
    if (isShared())
        record.folderId.clear(); // sections are personal
    // A stored item is written by its id and the version it was opened with, and without a target.
    // A new one has no id and version 0, and a target only if a shared vault was chosen.
    const std::optional<QString> id = m_detail ? std::optional(m_detail->id) : std::nullopt;
    const qint64 version = m_detail ? m_detail->version : 0;
    const std::optional<QString> target = m_detail || m_target.isEmpty() ? std::nullopt : std::optional(m_target);
    QCoro::Task<engine::ItemWriteResult> saving = m_engine.saveItem(id, record, version, target);
    // With no answer the coroutine ends without touching a member, m_saving included; code that
    // uses the editor belongs below that check.
    const std::optional<engine::ItemWriteResult> answer = co_await guarded(this, saving);
    if (!answer)
        co_return;
    const engine::ItemWriteResult& result = *answer;
    // Cleared before the outcomes part, so that showState enables the buttons again in each of
    // them.
    m_saving = false;
    if (result.ok) {
        showState();
        // Emitted last, so nothing here works on the editor after a slot has reacted, for example
        // by closing it.
        Q_EMIT saved(result.id);
        co_return;
    }
    // A merge needs three versions: base is the item as the editor opened it, mine the record just
    // sent, theirs what the engine returned. If base or mine does not parse, or the item is new
    // and has no base, the conflict is shown as a plain error instead.
    const std::optional<engine::Item> base = stored ? engine::parseItem(*stored) : std::nullopt;
    const std::optional<engine::Item> mine = engine::parseItem(record);
    if (result.error == engine::EngineError::VersionConflict && base && mine) {
        showState();
        Pane merge;
        merge.kind = Pane::Kind::Merge;
        // base exists only when there was a stored item, so m_detail is set here.
        merge.id = m_detail->id;
        merge.base = *base;
        merge.mine = *mine;
        merge.original = record;
        merge.theirs = result.theirs;
        Q_EMIT conflict(merge);
        co_return;
    }
    // Asks the context for the dictionary again, since the language may have changed while the
    // save was awaited.
    m_error = ui::errorText(m_context.dictionary(), result.error);
    showState();
}

} // namespace tamrel::ui

#include "moc_ItemEditor.cpp"
