/*
 * Keeps an input and a strip of buttons in one grid, with the strip either beside the input or in
 * the row below. resizeEvent chooses from the width and placeButtons carries the choice out, with
 * m_under holding the last one.
 */
#include "ui/widgets/FieldWithButtons.h"

#include <QGridLayout>
#include <QHBoxLayout>

namespace tamrel::ui {

FieldWithButtons::FieldWithButtons(QWidget* field, QWidget* parent) : QWidget(parent), m_field(field)
{
    m_buttons = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->addWidget(m_field, 0, 0);
    m_grid->setColumnStretch(0, 1);
    m_buttons->hide();
    placeButtons();
}

void FieldWithButtons::addButton(QWidget* button)
{
    m_buttons->layout()->addWidget(button);
    m_buttons->show();
    placeButtons();
}

void FieldWithButtons::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int fieldRoom = width() - m_buttons->sizeHint().width() - m_grid->horizontalSpacing();
    // With 8 px characters the limit is 240 px: 400 px less 150 of buttons and 6 of spacing leaves
    // 244, so they stay beside; a 390 px row leaves 234 and they drop.
    const bool under = fieldRoom < 30 * m_field->fontMetrics().averageCharWidth();
    if (under != m_under) {
        m_under = under;
        placeButtons();
    }
}

void FieldWithButtons::placeButtons()
{
    m_grid->removeWidget(m_buttons);
    if (m_under)
        m_grid->addWidget(m_buttons, 1, 0, Qt::AlignLeading);
    else
        m_grid->addWidget(m_buttons, 0, 1);
}

} // namespace tamrel::ui

#include "moc_FieldWithButtons.cpp"
