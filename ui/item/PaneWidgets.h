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

// Shows and announces `text` on a pane button.
void setPaneButtonText(QPushButton* button, const QString& text);

// The show/hide toggle of the secret field `key`; showReveal gives it its state.
QPushButton* makeRevealToggle(const QString& key, QWidget* parent);

// Pressed while `revealed`, reading `show` or `hide` and announcing that word with the field's `label`.
void showReveal(QPushButton* toggle, const Dictionary& texts, const QString& label, bool revealed);

// Takes a drawn body out of `layout` and deletes it on a later turn: the click that asks for a new drawing
// may come from one of its own buttons.
void retireBody(QBoxLayout* layout, QWidget* body);

} // namespace tamrel::ui
