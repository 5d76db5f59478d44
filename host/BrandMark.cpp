#include "host/BrandMark.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

namespace tamrel::host {

void BrandMark::paint(QPainter& painter, const QRectF& bounds)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 32-unit canvas scaled to the bounds.
    painter.translate(bounds.topLeft());
    painter.scale(bounds.width() / 32.0, bounds.height() / 32.0);
    painter.setPen(Qt::NoPen);

    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, 32, 32), 9, 9);
    painter.fillPath(square, QColor(0x04, 0x78, 0x57));
    // The lighter upper part, with the square's top corners, as a shape of its own rather than a clip:
    // vector output (the packaged SVG icon) then keeps it exact.
    QPainterPath upper;
    upper.moveTo(0, 15);
    upper.lineTo(0, 9);
    upper.arcTo(QRectF(0, 0, 18, 18), 180, -90);
    upper.lineTo(23, 0);
    upper.arcTo(QRectF(14, 0, 18, 18), 90, -90);
    upper.lineTo(32, 15);
    upper.closeSubpath();
    painter.fillPath(upper, QColor(0x05, 0x96, 0x69));

    // The tag: wide at the top, narrowing to a stem with a rounded end.
    QPainterPath tag;
    tag.moveTo(10, 7);
    tag.lineTo(22, 7);
    tag.quadTo(24.5, 7, 23.4, 9.3);
    tag.lineTo(18.6, 17);
    tag.lineTo(18.6, 23.4);
    tag.arcTo(QRectF(13.4, 20.8, 5.2, 5.2), 0, -180);
    tag.lineTo(13.4, 17);
    tag.lineTo(8.6, 9.3);
    tag.quadTo(7.5, 7, 10, 7);
    tag.closeSubpath();
    painter.fillPath(tag, Qt::white);

    painter.setBrush(QColor(0x04, 0x78, 0x57));
    painter.drawEllipse(QPointF(16, 10.8), 1.7, 1.7);
    painter.restore();
}

QImage BrandMark::image(int size)
{
    QImage picture(size, size, QImage::Format_RGBA8888_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paint(painter, QRectF(0, 0, size, size));
    painter.end();
    return picture;
}

QIcon BrandMark::icon()
{
    QIcon result;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        result.addPixmap(QPixmap::fromImage(image(size)));
    return result;
}

} // namespace tamrel::host
