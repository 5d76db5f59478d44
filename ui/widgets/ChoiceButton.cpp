#include "ui/widgets/ChoiceButton.h"

#include <QAccessibleActionInterface>
#include <QAccessibleWidget>

namespace tamrel::ui {
namespace {

// Qt reads every push button as "push button" with a lone "Toggle" action when checkable; a choice is a tab
// or a radio button whose activation selects it.
class AccessibleChoice : public QAccessibleWidget
{
public:
    explicit AccessibleChoice(ChoiceButton* button)
        : QAccessibleWidget(button, button->choiceRole() == ChoiceButton::Role::Tab ? QAccessible::PageTab
                                                                                    : QAccessible::RadioButton)
    {}

    QString text(QAccessible::Text kind) const override
    {
        QString value = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && value.isEmpty())
            value = choice()->text().remove(QLatin1Char('&'));
        return value;
    }

    QAccessible::State state() const override
    {
        QAccessible::State value = QAccessibleWidget::state();
        value.checkable = true;
        value.checked = choice()->isChecked();
        value.selectable = true;
        value.selected = choice()->isChecked();
        return value;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (choice()->isEnabled())
            names << QAccessibleActionInterface::pressAction() << QAccessibleActionInterface::toggleAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        if (!choice()->isEnabled())
            return;
        // Both select; neither unchecks the chosen member, as a click in an exclusive group does not.
        if (name == QAccessibleActionInterface::pressAction() || name == QAccessibleActionInterface::toggleAction())
            choice()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    ChoiceButton* choice() const { return static_cast<ChoiceButton*>(widget()); }
};

QAccessibleInterface* accessibleChoiceFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("tamrel::ui::ChoiceButton") && object && object->isWidgetType())
        return new AccessibleChoice(static_cast<ChoiceButton*>(object));
    return nullptr;
}

void installAccessibleChoice()
{
    // Qt keeps its factories in one process-wide list; register ours once, before the first choice is asked.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleChoiceFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

ChoiceButton::ChoiceButton(Role role, QWidget* parent) : ChoiceButton(role, QString(), parent) {}

ChoiceButton::ChoiceButton(Role role, const QString& text, QWidget* parent) : QPushButton(text, parent), m_role(role)
{
    installAccessibleChoice();
    setCheckable(true);
}

} // namespace tamrel::ui

#include "moc_ChoiceButton.cpp"
