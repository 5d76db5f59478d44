/*
 * Makes and updates the labels and buttons of the item panes. Styling is chosen through the
 * dynamic properties "role" and "variant", which stay unset when the argument is empty.
 */
#include "ui/item/PaneWidgets.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tamrel::ui {

QLabel* makePaneText(const QString& text, const QString& role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    if (!role.isEmpty())
        label->setProperty("role", role);
    label->setWordWrap(true);
    return label;
}

QPushButton* makePaneButton(const QString& objectName, const QString& text, const QString& variant, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    if (!variant.isEmpty())
        button->setProperty("variant", variant);
    button->setAccessibleName(text);
    return button;
}

void setPaneButtonText(QPushButton* button, const QString& text)
{
    button->setText(text);
    button->setAccessibleName(text);
}

QPushButton* makeRevealToggle(const QString& key, QWidget* parent)
{
    auto* toggle = makePaneButton(QStringLiteral("reveal-") + key, QString(), QStringLiteral("link"), parent);
    toggle->setCheckable(true);
    return toggle;
}

void showReveal(QPushButton* toggle, const Dictionary& texts, const QString& label, bool revealed)
{
    const QString text = texts.text(revealed ? QStringLiteral("hide") : QStringLiteral("show"));
    toggle->setText(text);
    // A checkable button flips itself when clicked; setting the state here makes it follow
    // `revealed` whatever the click did.
    toggle->setChecked(revealed);
    // The word alone would not tell two toggles apart for a screen reader, so the field's label
    // follows it.
    toggle->setAccessibleName(text + QLatin1Char(' ') + label);
}

void retireBody(QBoxLayout* layout, QWidget* body)
{
    if (!body)
        return;
    // removeWidget neither hides nor deletes the body, and deleteLater waits for the event loop.
    // Without hiding it first, the old body could stay on screen beside the new one.
    body->hide();
    layout->removeWidget(body);
    body->deleteLater();
}

} // namespace tamrel::ui
