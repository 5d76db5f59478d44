/*
 * Paints a two-state switch by hand on top of QAbstractButton, which handles input and the checked
 * state. Painting stores nothing: paintEvent() reads checked, focus, enabled and layout direction
 * afresh each time. The fixed size policy holds layouts to sizeHint().
 */
#include "ui/widgets/SwitchButton.h"

#include <QPainter>

namespace tamrel::ui {
namespace {

constexpr int kWidth = 44;
constexpr int kHeight = 24;
constexpr int kKnobInset = 3;

} // namespace

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SwitchButton::sizeHint() const
{
    // Room for the 2 px focus ring around the track.
    return {kWidth + 4, kHeight + 4};
}

void SwitchButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    // At the 48 by 28 size hint the track starts at (2, 2), which leaves the focus ring exactly
    // its 2 px.
    const QRectF track = QRectF(0, 0, kWidth, kHeight).translated((width() - kWidth) / 2.0, (height() - kHeight) / 2.0);
    if (!isEnabled())
        painter.setOpacity(0.5);
    if (hasFocus()) {
        painter.setPen(QPen(colours.color(QPalette::Link), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), kHeight / 2.0 + 1, kHeight / 2.0 + 1);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.color(isChecked() ? QPalette::Link : QPalette::Mid));
    painter.drawRoundedRect(track, kHeight / 2.0, kHeight / 2.0);

    const qreal knob = kHeight - 2 * kKnobInset;
    // Checked in right-to-left gives false, so the knob goes left. With the track at 2, x is 5 on
    // the left and 46 - 3 - 18 = 25 on the right.
    const bool atRight = isChecked() != (layoutDirection() == Qt::RightToLeft);
    const qreal x = atRight ? track.right() - kKnobInset - knob : track.left() + kKnobInset;
    painter.setBrush(colours.color(QPalette::Base));
    painter.drawEllipse(QRectF(x, track.top() + kKnobInset, knob, knob));
}

} // namespace tamrel::ui

#include "moc_SwitchButton.cpp"
