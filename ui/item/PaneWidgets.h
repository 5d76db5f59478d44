#pragma once

#include "ui/i18n/Dictionary.h"

#include <QString>

class QBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace tamrel::ui {

// The small pieces the drawer's item panes are drawn from. Main thread only.

// A wrapped label with the style `role` ("" for plain text).
QLabel* makePaneText(const QString& text, const QString& role, QWidget* parent);

// A button named `objectName` showing and announcing `text`, styled as `variant` ("" for outline).
QPushButton* makePaneButton(const QString& objectName, const QString& text, const QString& variant, QWidget* parent);

// The show/hide toggle of the secret field `key` (labelled `label`): pressed while `revealed`, reading
// `show` or `hide` and announcing that word with the field's label.
QPushButton* makeRevealToggle(const Dictionary& texts, const QString& key, const QString& label, bool revealed,
                              QWidget* parent);

// Takes a drawn body out of `layout` and deletes it on a later turn: the click that asks for a new drawing
// may come from one of its own buttons.
void retireBody(QBoxLayout* layout, QWidget* body);

} // namespace tamrel::ui
