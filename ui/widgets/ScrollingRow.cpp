#include "ui/widgets/ScrollingRow.h"

#include "ui/theme/Icons.h"

#include <QAbstractButton>
#include <QEvent>
#include <QIcon>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <functional>

namespace tamrel::ui {

// The fade and chevron at one side of a row. Drawn from the palette so it follows the theme.
class ScrollCue : public QWidget
{
public:
    ScrollCue(bool towardsEnd, QWidget* parent) : QWidget(parent), m_towardsEnd(towardsEnd)
    {
        setObjectName(towardsEnd ? QStringLiteral("scrollCueEnd") : QStringLiteral("scrollCueStart"));
        setCursor(Qt::PointingHandCursor);
        setFixedWidth(kWidth);
        hide();
    }

    std::function<void()> onClick;

    static constexpr int kWidth = 48;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The edge the cue stands on, on screen: where the row's content is cut.
        const bool onRight = m_towardsEnd != (layoutDirection() == Qt::RightToLeft);
        QColor clear = palette().color(QPalette::Window);
        clear.setAlpha(0);
        // Solid under the chevron and a little past it, so a cut word or border never shows beside it; the
        // fade takes the rest.
        const int size = 16;
        const int solid = size + 2 * kInset + 8;
        QLinearGradient fade(onRight ? QPointF(0, 0) : QPointF(width(), 0),
                             onRight ? QPointF(width(), 0) : QPointF(0, 0));
        fade.setColorAt(0, clear);
        fade.setColorAt(1.0 - qreal(solid) / width(), palette().color(QPalette::Window));
        fade.setColorAt(1, palette().color(QPalette::Window));
        painter.fillRect(rect(), fade);
        const QIcon chevron = icon(onRight ? QStringLiteral("chevron-right") : QStringLiteral("chevron-left"),
                                   palette().color(QPalette::PlaceholderText));
        const QRect box(onRight ? width() - size - kInset : kInset, (height() - size) / 2, size, size);
        chevron.paint(&painter, box);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && onClick)
            onClick();
    }

private:
    static constexpr int kInset = 2; // between the chevron and the row's edge

    bool m_towardsEnd;
};

ScrollingRow::ScrollingRow(QWidget* content, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(content);
    // Children of the area, not of the viewport, so they stay put while the row scrolls under them.
    m_startCue = new ScrollCue(false, this);
    m_endCue = new ScrollCue(true, this);
    m_startCue->onClick = [this] {
        scrollBy(-viewport()->width() * 3 / 4);
    };
    m_endCue->onClick = [this] {
        scrollBy(viewport()->width() * 3 / 4);
    };
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &ScrollingRow::placeCues);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &ScrollingRow::placeCues);
    content->installEventFilter(this);
}

void ScrollingRow::revealCurrent()
{
    // Queued: a rebuilt row places its buttons only when its layout request is handled.
    QMetaObject::invokeMethod(this, &ScrollingRow::scrollToCurrent, Qt::QueuedConnection);
}

void ScrollingRow::scrollToCurrent()
{
    QAbstractButton* current = nullptr;
    for (QAbstractButton* button : widget()->findChildren<QAbstractButton*>()) {
        if (button->isCheckable() && button->isChecked() && !button->isHidden())
            current = button;
    }
    if (!current)
        return;
    // In the content's coordinates: the part on show, and the choice with room for the cues either side.
    const QRect shown(-widget()->x(), 0, viewport()->width(), viewport()->height());
    const QRect wanted = QRect(current->mapTo(widget(), QPoint(0, 0)), current->size())
                             .adjusted(-ScrollCue::kWidth, 0, ScrollCue::kWidth, 0);
    int shift = 0; // how far the part on show moves to the right
    if (wanted.width() > shown.width())
        shift = wanted.center().x() - shown.center().x();
    else if (wanted.right() > shown.right())
        shift = wanted.right() - shown.right();
    else if (wanted.left() < shown.left())
        shift = wanted.left() - shown.left();
    // The bar counts from the row's start, which is its right end in right-to-left text.
    if (shift != 0)
        scrollBy(layoutDirection() == Qt::RightToLeft ? -shift : shift);
}

bool ScrollingRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::Resize)
        revealCurrent();
    return QScrollArea::eventFilter(watched, event);
}

void ScrollingRow::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    revealCurrent();
}

void ScrollingRow::scrollBy(int pixels)
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + pixels);
}

void ScrollingRow::placeCues()
{
    const QScrollBar* bar = horizontalScrollBar();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const int left = 0;
    const int right = width() - ScrollCue::kWidth;
    m_startCue->setGeometry(rightToLeft ? right : left, 0, ScrollCue::kWidth, height());
    m_endCue->setGeometry(rightToLeft ? left : right, 0, ScrollCue::kWidth, height());
    m_startCue->setVisible(bar->value() > bar->minimum());
    m_endCue->setVisible(bar->value() < bar->maximum());
    m_startCue->raise();
    m_endCue->raise();
}

void ScrollingRow::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    placeCues();
    revealCurrent();
}

void ScrollingRow::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        placeCues();
}

void ScrollingRow::wheelEvent(QWheelEvent* event)
{
    // A row has nothing to scroll up and down: the common wheel moves it along instead.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const int along = !pixels.isNull() ? (qAbs(pixels.y()) > qAbs(pixels.x()) ? pixels.y() : pixels.x())
                                       : (qAbs(angle.y()) > qAbs(angle.x()) ? angle.y() : angle.x()) / 2;
    if (along == 0) {
        event->ignore();
        return;
    }
    const QScrollBar* bar = horizontalScrollBar();
    const bool atLimit = along < 0 ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum();
    if (atLimit) {
        // Let the page scroll on once the row has gone as far as it can.
        event->ignore();
        return;
    }
    scrollBy(-along);
    event->accept();
}

} // namespace tamrel::ui

#include "moc_ScrollingRow.cpp"
