#include "ui/theme/Icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace tamrel::ui {
namespace {

QPainterPath circle(qreal x, qreal y, qreal r)
{
    QPainterPath path;
    path.addEllipse(QPointF(x, y), r, r);
    return path;
}

// The strokes of each icon on a 24 × 24 canvas, drawn 2 units wide with round ends.
QPainterPath strokes(IconName name)
{
    QPainterPath path;
    switch (name) {
    case IconName::Sun:
        path.addPath(circle(12, 12, 4));
        for (int i = 0; i < 8; ++i) {
            const qreal angle = qDegreesToRadians(45.0 * i);
            path.moveTo(12 + 7 * qCos(angle), 12 + 7 * qSin(angle));
            path.lineTo(12 + 9.5 * qCos(angle), 12 + 9.5 * qSin(angle));
        }
        break;
    case IconName::Moon: {
        // A crescent: the outer disc less an offset disc.
        QPainterPath outer = circle(12, 12, 8.5);
        const QPainterPath inner = circle(16.5, 8, 7);
        path = outer.subtracted(inner);
        break;
    }
    case IconName::Globe:
        path.addPath(circle(12, 12, 9));
        path.addEllipse(QPointF(12, 12), 4, 9);
        path.moveTo(3, 12);
        path.lineTo(21, 12);
        break;
    case IconName::Lock:
        path.addRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
        path.moveTo(8, 11);
        path.lineTo(8, 7.5);
        path.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
        path.lineTo(16, 11);
        break;
    case IconName::Exit:
        // A door frame open at its end and an arrow leaving it towards the end side.
        path.moveTo(10, 4);
        path.lineTo(5, 4);
        path.lineTo(5, 20);
        path.lineTo(10, 20);
        path.moveTo(10, 12);
        path.lineTo(20, 12);
        path.moveTo(16, 8);
        path.lineTo(20, 12);
        path.lineTo(16, 16);
        break;
    case IconName::Vault:
        path.addRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        path.addPath(circle(12, 12, 3.5));
        path.moveTo(12, 8.5);
        path.lineTo(12, 6.5);
        path.moveTo(7, 20);
        path.lineTo(7, 21.5);
        path.moveTo(17, 20);
        path.lineTo(17, 21.5);
        break;
    case IconName::Key:
        path.addPath(circle(8, 15, 4.5));
        path.moveTo(11.2, 11.8);
        path.lineTo(20, 3);
        path.moveTo(16, 7);
        path.lineTo(19, 10);
        path.moveTo(18.5, 4.5);
        path.lineTo(21, 7);
        break;
    case IconName::People:
        path.addPath(circle(9, 8, 3.5));
        path.moveTo(2.5, 20);
        path.cubicTo(2.5, 13.5, 15.5, 13.5, 15.5, 20);
        path.addPath(circle(17, 8.5, 2.5));
        path.moveTo(17.5, 14);
        path.cubicTo(20, 14.2, 21.5, 16.5, 21.5, 20);
        break;
    case IconName::Gear:
        path.addPath(circle(12, 12, 3));
        for (int i = 0; i < 8; ++i) {
            const qreal angle = qDegreesToRadians(45.0 * i);
            path.moveTo(12 + 6 * qCos(angle), 12 + 6 * qSin(angle));
            path.lineTo(12 + 9 * qCos(angle), 12 + 9 * qSin(angle));
        }
        path.addPath(circle(12, 12, 6.5));
        break;
    case IconName::Close:
        path.moveTo(6, 6);
        path.lineTo(18, 18);
        path.moveTo(18, 6);
        path.lineTo(6, 18);
        break;
    case IconName::Check:
        path.moveTo(5, 12.5);
        path.lineTo(10, 17.5);
        path.lineTo(19, 7);
        break;
    case IconName::Plus:
        path.moveTo(12, 5);
        path.lineTo(12, 19);
        path.moveTo(5, 12);
        path.lineTo(19, 12);
        break;
    case IconName::Search:
        path.addPath(circle(10.5, 10.5, 6.5));
        path.moveTo(15.5, 15.5);
        path.lineTo(20.5, 20.5);
        break;
    case IconName::Star:
        for (int i = 0; i < 10; ++i) {
            const qreal angle = qDegreesToRadians(-90.0 + 36.0 * i);
            const qreal radius = (i % 2 == 0) ? 9.5 : 4.2;
            const QPointF point(12 + radius * qCos(angle), 12.8 + radius * qSin(angle));
            if (i == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        path.closeSubpath();
        break;
    }
    return path;
}

class PaintedIconEngine : public QIconEngine
{
public:
    PaintedIconEngine(IconName name, QColor color, bool mirrored) : m_name(name), m_color(color), m_mirrored(mirrored)
    {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const qreal side = qMin(rect.width(), rect.height());
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / 24.0, side / 24.0);
        if (m_mirrored) {
            painter->translate(24, 0);
            painter->scale(-1, 1);
        }
        QColor color = m_color;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.5F);
        QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(strokes(m_name));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap picture(size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return picture;
    }

    QIconEngine* clone() const override { return new PaintedIconEngine(m_name, m_color, m_mirrored); }

private:
    IconName m_name;
    QColor m_color;
    bool m_mirrored;
};

} // namespace

QIcon makeIcon(IconName name, const QColor& color, bool mirrored)
{
    return QIcon(new PaintedIconEngine(name, color, mirrored));
}

} // namespace tamrel::ui
