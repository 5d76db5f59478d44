/*
 * Paints one mark per page from the values that setProgress and setDark store. sizeHint and
 * paintEvent each add up the same sizes and gaps, so a change to one has to be made in the other.
 */
#include "ui/onboarding/ProgressMarks.h"

#include "ui/theme/Palette.h"

#include <QPainter>
#include <QStyle>

namespace tamrel::ui {
namespace {

constexpr int kDotSize = 8;
constexpr int kBar = 24;
constexpr int kGap = 6;

} // namespace

ProgressMarks::ProgressMarks(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ProgressMarks::setProgress(int current, int count)
{
    m_current = current;
    m_count = count;
    // The hint grows with the count and the size policy is fixed, so the layout must ask again.
    // update() is still needed when only the current mark moved.
    updateGeometry();
    update();
}

void ProgressMarks::setDark(bool dark)
{
    m_dark = dark;
    update();
}

QSize ProgressMarks::sizeHint() const
{
    // Four pages take 3 * (8 + 6) + 24 = 66 px; with no pages the width is 0.
    const int marks = qMax(0, m_count - 1) * (kDotSize + kGap) + (m_count > 0 ? kBar : 0);
    return {marks, kDotSize};
}

void ProgressMarks::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    int x = 0;
    for (int mark = 0; mark < m_count; ++mark) {
        const bool current = mark == m_current;
        const QRect logical(x, (height() - kDotSize) / 2, current ? kBar : kDotSize, kDotSize);
        painter.setBrush(paletteColor(current ? ColorRole::Primary : ColorRole::Input, m_dark));
        // x runs from the left, and visualRect mirrors it for right-to-left layouts: in a 66 px
        // row the bar at 0 lands at 42.
        painter.drawRoundedRect(QStyle::visualRect(layoutDirection(), rect(), logical), kDotSize / 2.0, kDotSize / 2.0);
        x += logical.width() + kGap;
    }
}

} // namespace tamrel::ui

#include "moc_ProgressMarks.cpp"
