/*
 * Paints a closed combo box in two steps: the frame and arrow first, then a label whose text is
 * elided to the width the style gives the edit field.
 */
#include "ui/widgets/ElidingSelect.h"

#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace tamrel::ui {

ElidingSelect::ElidingSelect(QWidget* parent) : QComboBox(parent) {}

void ElidingSelect::paintEvent(QPaintEvent*)
{
    // As QComboBox paints itself, with the label shortened to its field: the styles clip it there instead.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        // The placeholder goes in before the eliding below, so that it is shortened like an
        // ordinary item.
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // An icon takes its width and a 4 px gap from the text: a 120 px field with a 16 px icon
    // leaves 100 px.
    int room = field.width();
    if (!option.currentIcon.isNull())
        room -= option.iconSize.width() + 4;
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, room);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace tamrel::ui

#include "moc_ElidingSelect.cpp"
