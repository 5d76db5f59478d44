/*
 * Shows the section filters as a row of exclusive pills and, below them, the controls to add,
 * rename or remove a section. One mode value and one saving flag decide what is visible and
 * enabled, and refresh derives all of it from them and from the vault state, so it follows every
 * change of either. The pills are recreated from the state's section list when data or language
 * change, and that path also ends in refresh. An edit goes from the name form or the confirmation
 * into the coroutine apply, which awaits the editor function, writes the new list and then the
 * filter into the state, and only then emits its signal.
 */
#include "ui/vault/SectionBar.h"

#include "ui/context/Guarded.h"
#include "ui/context/ScreenContext.h"
#include "ui/i18n/ErrorTexts.h"
#include "ui/vault/VaultState.h"
#include "ui/widgets/ChoiceButton.h"
#include "ui/widgets/ScrollingRow.h"
#include "ui/widgets/StyleProperty.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

// The filter value travels with the pill as the dynamic property "filter". The toggle handler
// reads it to set the state's filter, and rebuildPills and refresh compare it with the effective
// filter to find the pill to check, so the property name must be the same in all of them.
QPushButton* sectionPill(const QString& text, const QString& filter, QWidget* parent)
{
    auto* button = new ChoiceButton(ChoiceButton::Role::Radio, text, parent);
    button->setProperty("filter", filter);
    button->setObjectName(QStringLiteral("sectionPill"));
    setStyleProperty(button, "variant", QStringLiteral("pill"));
    return button;
}

} // namespace

// Creates the fixed widgets once and leaves their texts to rebuildPills, the last step. That call
// must come after every other widget exists, because it sets their texts and runs refresh, which
// decides what is visible at the start.
SectionBar::SectionBar(VaultState& state, ScreenContext& context, SectionEditor editor, QWidget* parent)
    : QWidget(parent), m_state(state), m_context(context), m_editor(std::move(editor))
{
    setObjectName(QStringLiteral("sectionBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_pills = new QWidget;
    m_pills->setObjectName(QStringLiteral("sectionPills"));
    m_pillRow = new QHBoxLayout(m_pills);
    m_pillRow->setContentsMargins(0, 0, 0, 0);
    m_pillRow->setSpacing(6);
    m_pillScroll = new ScrollingRow(m_pills, this);
    m_pillScroll->setObjectName(QStringLiteral("sectionPillsRow"));
    m_pillScroll->setFixedHeight(48);
    column->addWidget(m_pillScroll);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    // Toggled, not clicked: the keyboard and assistive technology check a filter without a click.
    connect(m_group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton* button, bool checked) {
        // Moving from one pill to another toggles two buttons, the old one off and the new one on.
        // Only the one switched on carries the filter to apply.
        if (!checked)
            return;
        // The filter is stored before the mode changes, since setMode runs refresh, which checks
        // the pill of the stored filter. In the other order refresh would check the old pill
        // again.
        m_state.setSectionFilter(button->property("filter").toString());
        setMode(Mode::Idle);
    });
    // Choosing the filter already shown still closes an open form, as it always did.
    connect(m_group, &QButtonGroup::buttonClicked, this, [this] { setMode(Mode::Idle); });

    m_links = new QWidget(this);
    auto* links = new QHBoxLayout(m_links);
    links->setContentsMargins(0, 0, 0, 0);
    m_rename = new QPushButton(m_links);
    m_rename->setObjectName(QStringLiteral("sectionRename"));
    setStyleProperty(m_rename, "variant", QStringLiteral("link"));
    m_remove = new QPushButton(m_links);
    m_remove->setObjectName(QStringLiteral("sectionRemove"));
    setStyleProperty(m_remove, "variant", QStringLiteral("danger-link"));
    links->addWidget(m_rename);
    links->addWidget(m_remove);
    links->addStretch();
    column->addWidget(m_links);
    connect(m_rename, &QPushButton::clicked, this, [this] { setMode(Mode::Renaming); });
    connect(m_remove, &QPushButton::clicked, this, [this] { setMode(Mode::Confirming); });

    m_confirm = new QFrame(this);
    m_confirm->setObjectName(QStringLiteral("sectionRemoveDialog"));
    setStyleProperty(m_confirm, "role", QStringLiteral("card"));
    auto* confirmColumn = new QVBoxLayout(m_confirm);
    m_confirmText = new QLabel(m_confirm);
    m_confirmText->setWordWrap(true);
    m_confirmYes = new QPushButton(m_confirm);
    m_confirmYes->setObjectName(QStringLiteral("sectionRemoveYes"));
    setStyleProperty(m_confirmYes, "variant", QStringLiteral("danger"));
    m_confirmCancel = new QPushButton(m_confirm);
    auto* confirmButtons = new QHBoxLayout;
    confirmButtons->addWidget(m_confirmYes);
    confirmButtons->addWidget(m_confirmCancel);
    confirmButtons->addStretch();
    confirmColumn->addWidget(m_confirmText);
    confirmColumn->addLayout(confirmButtons);
    column->addWidget(m_confirm);
    connect(m_confirmCancel, &QPushButton::clicked, this, [this] { setMode(Mode::Idle); });
    connect(m_confirmYes, &QPushButton::clicked, this, [this] {
        // A removal needs only the id, so the name stays empty. The section is the one selected at
        // the moment of the click.
        apply({crypto::SectionEdit::Kind::Remove, selectedSectionId(), QString()});
    });

    m_form = new QFrame(this);
    m_form->setObjectName(QStringLiteral("sectionForm"));
    setStyleProperty(m_form, "role", QStringLiteral("card"));
    auto* formColumn = new QVBoxLayout(m_form);
    m_formLabel = new QLabel(m_form);
    m_name = new QLineEdit(m_form);
    m_name->setObjectName(QStringLiteral("section-name"));
    m_name->setMaxLength(int(crypto::kMaxSectionNameLength)); // QLineEdit counts UTF-16 units
    m_formLabel->setBuddy(m_name);
    m_save = new QPushButton(m_form);
    m_save->setObjectName(QStringLiteral("sectionSave"));
    setStyleProperty(m_save, "variant", QStringLiteral("primary"));
    m_formCancel = new QPushButton(m_form);
    m_privacy = new QLabel(m_form);
    m_privacy->setWordWrap(true);
    setStyleProperty(m_privacy, "role", QStringLiteral("muted"));
    auto* formButtons = new QHBoxLayout;
    formButtons->addWidget(m_save);
    formButtons->addWidget(m_formCancel);
    formButtons->addStretch();
    formColumn->addWidget(m_formLabel);
    formColumn->addWidget(m_name);
    formColumn->addLayout(formButtons);
    formColumn->addWidget(m_privacy);
    column->addWidget(m_form);
    // Each change of the text runs refresh, so the save button follows whether the trimmed name is
    // empty.
    connect(m_name, &QLineEdit::textChanged, this, &SectionBar::refresh);
    connect(m_name, &QLineEdit::returnPressed, this, &SectionBar::submitName);
    connect(m_save, &QPushButton::clicked, this, &SectionBar::submitName);
    connect(m_formCancel, &QPushButton::clicked, this, [this] { setMode(Mode::Idle); });

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("sectionError"));
    m_error->setWordWrap(true);
    m_error->setAccessibleDescription(QStringLiteral("alert"));
    setStyleProperty(m_error, "role", QStringLiteral("danger"));
    column->addWidget(m_error);

    // New data may bring other sections, so the pills are built anew. A change of filter leaves
    // the set of pills alone and only needs refresh.
    connect(&m_state, &VaultState::dataChanged, this, &SectionBar::rebuildPills);
    connect(&m_state, &VaultState::filtersChanged, this, &SectionBar::refresh);
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &SectionBar::rebuildPills);
    rebuildPills();
}

// Replaces all pills and the "+" button, then sets the texts that don't depend on the mode. Since
// m_add is created here, this must have run once before refresh, which uses m_add without a null
// check.
void SectionBar::rebuildPills()
{
    const Dictionary& texts = m_context.dictionary();
    // buttons() returns a list of its own, so taking buttons out of the group inside the loop does
    // not disturb the iteration.
    for (QAbstractButton* button : m_group->buttons()) {
        m_group->removeButton(button);
        delete button;
    }
    // Deleting a layout item leaves its widget alive, so the "+" button, which is not in the
    // group, is deleted separately below. On the first run m_add is still null, and deleting null
    // does nothing.
    while (QLayoutItem* item = m_pillRow->takeAt(0))
        delete item;
    delete m_add;
    QList<QPushButton*> pills{sectionPill(texts.text(QStringLiteral("sectionsAll")), QStringLiteral("all"), m_pills),
                              sectionPill(QStringLiteral("★ ") + texts.text(QStringLiteral("sectionsFavorites")),
                                          QStringLiteral("favorites"), m_pills)};
    for (const crypto::Section& section : m_state.sections())
        pills.append(sectionPill(section.name, section.id, m_pills));
    {
        // Checked quietly: building the row is no choice of the user's.
        const QSignalBlocker quiet(m_group);
        // The stored filter may name a section that is gone. The effective one is then "all", so a
        // pill is still found to check.
        const QString selected = effectiveSectionFilter(m_state.filters().sectionFilter, m_state.sections());
        for (QPushButton* button : pills) {
            m_group->addButton(button);
            m_pillRow->addWidget(button);
            button->setChecked(button->property("filter").toString() == selected);
        }
    }
    // An action beside the choices, outside their group.
    m_add = new QPushButton(QStringLiteral("+"), m_pills);
    m_add->setObjectName(QStringLiteral("sectionAdd"));
    setStyleProperty(m_add, "variant", QStringLiteral("pill"));
    m_add->setAccessibleName(texts.text(QStringLiteral("sectionAdd")));
    m_add->setToolTip(texts.text(QStringLiteral("sectionAdd")));
    // The button is new after each rebuild, so its connection has to be made again as well.
    connect(m_add, &QPushButton::clicked, this, [this] { setMode(Mode::Adding); });
    m_pillRow->addWidget(m_add);
    m_pillRow->addStretch();
    m_pills->setAccessibleName(texts.text(QStringLiteral("sectionsLabel")));

    m_rename->setText(texts.text(QStringLiteral("sectionRename")));
    m_remove->setText(texts.text(QStringLiteral("sectionRemove")));
    m_confirm->setAccessibleName(texts.text(QStringLiteral("sectionRemove")));
    m_confirmText->setText(texts.text(QStringLiteral("sectionRemoveConfirm")));
    m_confirmYes->setText(texts.text(QStringLiteral("sectionRemoveYes")));
    m_confirmCancel->setText(texts.text(QStringLiteral("cancel")));
    m_name->setPlaceholderText(texts.text(QStringLiteral("sectionPlaceholder")));
    m_save->setText(texts.text(QStringLiteral("save")));
    m_formCancel->setText(texts.text(QStringLiteral("cancel")));
    m_privacy->setText(texts.text(QStringLiteral("sectionPrivacy")));
    // Runs last because it needs the new pills and m_add, and because it sets the form's label,
    // whose text depends on the mode, in the current language.
    refresh();
}

// Empty means that no section is selected: "all" and "favorites" give an empty id, and so does the
// id of a removed section, which first becomes "all". Any other value is the id of an existing
// section.
QString SectionBar::selectedSectionId() const
{
    const QString filter = effectiveSectionFilter(m_state.filters().sectionFilter, m_state.sections());
    return filter == QLatin1String("all") || filter == QLatin1String("favorites") ? QString() : filter;
}

// Brings every widget in line with the mode, the saving flag, the state and the error text. It can
// be repeated at will, and whoever changes one of these members must call it afterwards, or the
// screen keeps the old look.
void SectionBar::refresh()
{
    const Dictionary& texts = m_context.dictionary();
    const bool offline = m_state.offline();
    const QString selected = effectiveSectionFilter(m_state.filters().sectionFilter, m_state.sections());
    {
        // Without the blocker, checking a pill here would reach the toggle handler, which sets the
        // mode to Idle and so closes an open form.
        const QSignalBlocker quiet(m_group);
        // An exclusive group ignores setChecked(false) on its checked button and unchecks that
        // button itself when another is checked. The order of the loop therefore doesn't matter:
        // going from A to B, it is the call on B that clears A.
        for (QAbstractButton* button : m_group->buttons())
            button->setChecked(button->property("filter").toString() == selected);
    }
    m_pillScroll->revealCurrent();
    m_add->setEnabled(!offline);
    const bool sectionSelected = !selectedSectionId().isEmpty();
    // The links act on the selected section, so they need one, and they give way while the form or
    // the confirmation is open.
    m_links->setVisible(sectionSelected && m_mode == Mode::Idle);
    m_rename->setEnabled(!offline);
    m_remove->setEnabled(!offline);
    m_confirm->setVisible(m_mode == Mode::Confirming);
    // Disabled during a save, so that a second click can't send the same removal again.
    m_confirmYes->setEnabled(!m_saving && !offline);
    const bool editing = m_mode == Mode::Adding || m_mode == Mode::Renaming;
    m_form->setVisible(editing);
    m_formLabel->setText(
        texts.text(m_mode == Mode::Renaming ? QStringLiteral("sectionRename") : QStringLiteral("sectionNew")));
    m_name->setAccessibleName(m_formLabel->text());
    // A name of blanks only, such as three spaces, trims to nothing and keeps the button disabled.
    m_save->setEnabled(!m_saving && !offline && !m_name->text().trimmed().isEmpty());
    // The line shows exactly while it has text, so setting or clearing the text takes effect on
    // the layout only with the next refresh.
    m_error->setVisible(!m_error->text().isEmpty());
}

void SectionBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A narrower window moves the open form down, under the bottom bar it may now have.
    if (m_mode != Mode::Idle)
        QTimer::singleShot(0, this, &SectionBar::revealForm);
}

// Walks up the parents to the nearest scroll area that has a widget and lets it bring the open
// part into view. The pills' own scrolling row is a child of this bar, so the walk can't meet it.
// Without a scroll area above, nothing happens.
void SectionBar::revealForm()
{
    // Once laid out, the page scrolls to the open form, clear of a narrow window's bottom bar.
    constexpr int kClearance = 80;
    QWidget* shown = m_mode == Mode::Confirming ? m_confirm : m_form;
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up); scroll && scroll->widget()) {
            scroll->ensureWidgetVisible(shown, 0, kClearance);
            return;
        }
    }
}

// The one way the user's actions open or close a form. The mode is set before the name field is
// touched, because changing its text already triggers refresh, which must see the new mode. An
// earlier error is dropped on each change.
void SectionBar::setMode(Mode mode)
{
    m_mode = mode;
    m_error->clear();
    if (mode == Mode::Adding) {
        m_name->clear();
    } else if (mode == Mode::Renaming) {
        // Renaming starts from the present name, so the user edits it rather than typing it all
        // again.
        for (const crypto::Section& section : m_state.sections()) {
            if (section.id == selectedSectionId())
                m_name->setText(section.name);
        }
    }
    refresh();
    // refresh has only just made the form visible, and its place in the page is settled once
    // control returns to the event loop. The zero timer waits for that, and with this object as
    // its context it is dropped if the bar is destroyed first.
    if (mode == Mode::Adding || mode == Mode::Renaming || mode == Mode::Confirming)
        QTimer::singleShot(0, this, &SectionBar::revealForm);
    // Comes after refresh, when the form is visible, so that typing can start at once.
    if (mode == Mode::Adding || mode == Mode::Renaming)
        m_name->setFocus();
}

// Serves both the save button and the Return key. Return doesn't depend on the button being
// enabled, so a running save and a blank name are checked here again. A new section gets its id
// here, not from the answer, which is how apply can select it after success.
void SectionBar::submitName()
{
    if (m_saving || m_name->text().trimmed().isEmpty())
        return;
    // The name goes as typed; the engine trims it and checks it.
    if (m_mode == Mode::Adding)
        apply({crypto::SectionEdit::Kind::Add, QUuid::createUuid().toString(QUuid::WithoutBraces), m_name->text()});
    else if (m_mode == Mode::Renaming)
        apply({crypto::SectionEdit::Kind::Rename, selectedSectionId(), m_name->text()});
}

// Runs at once up to the co_await and goes on when the answer arrives. The saving flag is raised
// and shown before the editor is called, so the buttons are already disabled while the edit is
// under way.
QCoro::Task<> SectionBar::apply(crypto::SectionEdit edit)
{
    m_saving = true;
    refresh();
    // Copied first, because the edit is moved into the editor and its fields must not be read
    // after that.
    const crypto::SectionEdit::Kind kind = edit.kind;
    const QString id = edit.id;
    // Kept in a local variable, so the task lives in this coroutine's frame for as long as it is
    // awaited.
    QCoro::Task<engine::SectionsResult> pending = m_editor(std::move(edit));
    // With no answer the coroutine ends without touching any member.
    const std::optional<engine::SectionsResult> answer = co_await guarded(this, pending);
    if (!answer)
        co_return;
    const engine::SectionsResult& result = *answer;
    m_saving = false;
    // On failure the mode and the typed name stay, so the user can correct the name and try again.
    // The flag is already down, so refresh enables the buttons and shows the error line.
    if (!result.ok()) {
        m_error->setText(sectionErrorText(m_context.dictionary(), result.error()));
        m_error->setAccessibleName(m_error->text());
        refresh();
        // Announced as the messages line announces its alerts.
        QAccessibleEvent announcement(m_error, QAccessible::Alert);
        QAccessible::updateAccessibility(&announcement);
        co_return;
    }
    // After an add or a rename, the section concerned is selected. After a removal its id no
    // longer exists, so the filter returns to "all".
    const QString selected = kind == crypto::SectionEdit::Kind::Remove ? QStringLiteral("all") : id;
    // Mode and error are reset before the state changes, because its signals lead back into
    // rebuildPills and refresh, which draw from both.
    m_mode = Mode::Idle;
    m_error->clear();
    // The list must be stored before the filter. A new section's id counts as a filter only once
    // the list holds it; until then the effective filter would be "all".
    m_state.setSections(result.value());
    m_state.setSectionFilter(selected);
    refresh();
    // Emitted last, when the state and the widgets already show the new list and filter.
    Q_EMIT sectionsChanged(result.value(), selected);
}

} // namespace tamrel::ui

#include "moc_SectionBar.cpp"
