#pragma once

#include <QPushButton>

namespace tamrel::ui {

// A checkable push button that stands for one member of an exclusive choice (put it in an exclusive
// QButtonGroup and react to `toggled`). Assistive technology reads it as a tab or a radio choice with its
// checked state, and its press action checks it, so "activate" selects it as a click does. Main thread only.
class ChoiceButton : public QPushButton
{
    Q_OBJECT

public:
    enum class Role { Tab, Radio };

    explicit ChoiceButton(Role role, QWidget* parent = nullptr);
    ChoiceButton(Role role, const QString& text, QWidget* parent = nullptr);

    Role choiceRole() const { return m_role; }

private:
    Role m_role;
};

} // namespace tamrel::ui
