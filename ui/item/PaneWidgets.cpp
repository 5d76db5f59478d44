/*
 * Builds the labels and buttons that item panes are drawn from, each owned by the parent passed
 * in, and takes a drawn body out of its layout.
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

QPushButton* makeRevealToggle(const Dictionary& texts, const QString& key, const QString& label, bool revealed,
                              QWidget* parent)
{
    const QString text = texts.text(revealed ? QStringLiteral("hide") : QStringLiteral("show"));
    auto* toggle = makePaneButton(QStringLiteral("reveal-") + key, text, QStringLiteral("link"), parent);
    toggle->setCheckable(true);
    toggle->setChecked(revealed);
    // Must follow makePaneButton, which has already set the bare word as the accessible name. Word
    // and name are fixed here, so after a flip a newly made toggle is needed.
    toggle->setAccessibleName(text + QLatin1Char(' ') + label);
    return toggle;
}

void retireBody(QBoxLayout* layout, QWidget* body)
{
    if (!body)
        return;
    // Hidden now because deleteLater keeps the body alive until control returns to the event loop;
    // a null body, as before the first drawing, is ignored above.
    body->hide();
    layout->removeWidget(body);
    body->deleteLater();
}

} // namespace tamrel::ui
