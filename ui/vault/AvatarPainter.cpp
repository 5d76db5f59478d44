/*
 * Renders a decided avatar, or an importance dot, with a painter the caller supplies. paintAvatar
 * fills a rounded square first and then draws the mark, emoji or letter over it, as the choice's
 * kind says. Both functions save and restore the painter, so their pen, brush, font and hints do
 * not leak into later drawing.
 */
#include "ui/vault/AvatarPainter.h"

#include "ui/theme/Icons.h"
#include "ui/theme/ItemColors.h"
#include "ui/theme/Palette.h"

#include <QPainter>
#include <QPainterPath>

namespace tamrel::ui {

void paintAvatar(QPainter& painter, const QRect& square, const AvatarChoice& avatar, const QFont& font, bool dark)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = square.width() * 0.25;
    const QColor background =
        avatar.kind == AvatarChoice::Kind::Emoji ? paletteColor(ColorRole::Muted, dark) : avatar.background;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(square), radius, radius);
    painter.fillPath(shape, background);

    // QRect::center() rounds down for even sizes, hence the + 1. In a 40 px square at 0 the mark
    // is 22 px and starts at 19 - 11 + 1 = 9, leaving 9 px on both sides.
    const int markSize = qRound(square.width() * 0.55);
    const QRect markRect(square.center().x() - markSize / 2 + 1, square.center().y() - markSize / 2 + 1, markSize,
                         markSize);
    switch (avatar.kind) {
    case AvatarChoice::Kind::Symbol:
        icon(avatar.symbolIcon, avatar.foreground).paint(&painter, markRect);
        break;
    case AvatarChoice::Kind::Brand:
        pathIcon(avatar.brand->path, avatar.foreground).paint(&painter, markRect);
        break;
    case AvatarChoice::Kind::Emoji: {
        QFont emojiFont = font;
        // pixelSize() is -1 for a font sized in points, so the scaling has to use whichever unit
        // the font was given.
        if (font.pixelSize() > 0)
            emojiFont.setPixelSize(qRound(font.pixelSize() * 1.4));
        else
            emojiFont.setPointSizeF(font.pointSizeF() * 1.4);
        painter.setFont(emojiFont);
        painter.drawText(square, Qt::AlignCenter, avatar.text);
        break;
    }
    case AvatarChoice::Kind::Letter: {
        QFont letterFont = font;
        letterFont.setBold(true);
        // A 40 px square gives a 16 px letter; the minimum of 10 takes over for squares under 25
        // px.
        letterFont.setPixelSize(qMax(10, square.height() * 2 / 5));
        painter.setFont(letterFont);
        painter.setPen(avatar.foreground);
        painter.drawText(square, Qt::AlignCenter, avatar.text);
        break;
    }
    }
    painter.restore();
}

void paintImportanceDot(QPainter& painter, const QPointF& center, int rank, qreal diameter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(importanceRingColor(), 1));
    painter.setBrush(importanceColor(rank));
    // The 1 px pen straddles the outline, so the radius is cut by half a pixel to keep the ring
    // within `diameter`: 10 gives a radius of 4.5.
    painter.drawEllipse(center, diameter / 2 - 0.5, diameter / 2 - 0.5);
    painter.restore();
}

} // namespace tamrel::ui
