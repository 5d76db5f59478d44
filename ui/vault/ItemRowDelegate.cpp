/*
 * Paints what the rows of both layouts share and leaves the cells to the subclass. paint() fades
 * and shifts the row, fills its background, draws border and focus ring, then calls paintRow with
 * the shifted rectangle. The subclass calls back into paintAvatar, paintFirstLine and paintText,
 * passing rectangles already mirrored for the reading direction. Language, theme, brands and open
 * item are asked for through the Context functions at each paint, so a change of these needs a
 * repaint and no new delegate.
 */
#include "ui/vault/ItemRowDelegate.h"

#include "ui/i18n/Dictionary.h"
#include "ui/i18n/ListDate.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ItemColors.h"
#include "ui/theme/Palette.h"
#include "ui/vault/AvatarPainter.h"
#include "ui/vault/ItemListModel.h"
#include "ui/vault/ItemOrder.h"

#include <QPainter>

namespace tamrel::ui {

// The Context functions are called without a check, and an empty std::function throws; `entrance`
// is the one that may be left empty.
ItemRowDelegate::ItemRowDelegate(Context context, QObject* parent)
    : QStyledItemDelegate(parent), m_context(std::move(context))
{}

QColor ItemRowDelegate::color(int role) const
{
    // Callers pass a ColorRole cast to int, and the cast back is not checked.
    return paletteColor(ColorRole(role), m_context.dark());
}

QFont ItemRowDelegate::smallFont(const QFont& font)
{
    // The style sheet sizes fonts in pixels, leaving no point size to scale.
    QFont small = font;
    // pixelSize() is -1 for a font sized in points. In pixels, 16 gives 13.6, rounded to 14, and
    // sizes do not fall below 9.
    if (font.pixelSize() > 0)
        small.setPixelSize(qMax(9, qRound(font.pixelSize() * 0.85)));
    else
        small.setPointSizeF(font.pointSizeF() * 0.85);
    return small;
}

QFont ItemRowDelegate::nameFont(const QFont& font)
{
    QFont bold = font;
    bold.setWeight(QFont::DemiBold);
    return bold;
}

int ItemRowDelegate::lineHeight(const QFont& font)
{
    const QFontMetrics metrics(font);
    return metrics.ascent() + metrics.descent();
}

void ItemRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The restore at the end keeps this row's opacity, pen and font from leaking into the next
    // row.
    painter->save();
    const bool open = index.data(ItemListModel::IdRole).toString() == m_context.openId();
    const bool hovered = option.state & QStyle::State_MouseOver;
    // The ring needs keyboard focus in the list itself, not just a current row.
    const bool current = (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();
    const qreal entrance = m_context.entrance ? m_context.entrance(index.row()) : 1.0;
    painter->setOpacity(entrance);
    // Halfway through the entrance the row is drawn at half opacity and 3 px below its final
    // place; at 1 the shift is 0.
    const QRect row = option.rect.translated(0, qRound(6 * (1 - entrance)));
    // The open row keeps its colour under the mouse.
    if (open)
        painter->fillRect(row, color(int(ColorRole::PrimarySoft)));
    else if (hovered)
        painter->fillRect(row, color(int(ColorRole::Accent)));
    painter->setPen(color(int(ColorRole::Border)));
    // The line lies on the row's last pixel line, so it has to come after the fill.
    painter->drawLine(row.bottomLeft(), row.bottomRight());
    if (current) {
        painter->setPen(QPen(color(int(ColorRole::Ring)), 2));
        // An inset of 1 px, half the pen's width, keeps the 2 px ring inside the row.
        painter->drawRect(row.adjusted(1, 1, -1, -1));
    }
    paintRow(*painter, option, index, row);
    painter->restore();
}

void ItemRowDelegate::paintAvatar(QPainter& painter, const QPoint& topLeft, const QModelIndex& index,
                                  const QStyleOptionViewItem& option) const
{
    const AvatarChoice avatar =
        chooseAvatar(index.data(ItemListModel::NameRole).toString(), index.data(ItemListModel::UrlRole).toString(),
                     index.data(ItemListModel::IconRole).toString(), m_context.brands());
    // The prefix reaches the free function, which the member of the same name would otherwise
    // hide.
    ui::paintAvatar(painter, QRect(topLeft, QSize(40, 40)), avatar, option.font, m_context.dark());
}

void ItemRowDelegate::paintFirstLine(QPainter& painter, const QRect& line, const QModelIndex& index,
                                     const QStyleOptionViewItem& option) const
{
    const bool rtl = option.direction == Qt::RightToLeft;
    const int rank = importanceRank(index.data(ItemListModel::ImportanceRole).toString());
    const int dotX = rtl ? line.right() - 5 : line.left() + 5;
    paintImportanceDot(painter, QPointF(dotX, line.center().y() + 0.5), rank);

    // The dot is centred 5 px from the leading edge, and 18 px are kept clear for it on that side.
    QRect nameRect = line.adjusted(rtl ? 0 : 18, 0, rtl ? -18 : 0, 0);
    const bool favorite = index.data(ItemListModel::FavoriteRole).toBool();
    const QFont boldFont = nameFont(option.font);
    const QString name = index.data(ItemListModel::NameRole).toString();
    const QFontMetrics metrics(boldFont);
    // The star needs a 6 px gap and its own 14 px, with 2 px to spare. Taking this off before the
    // name is cut keeps the star inside the line.
    const int starRoom = favorite ? 22 : 0;
    const QString elided = metrics.elidedText(name, Qt::ElideRight, nameRect.width() - starRoom);
    painter.setFont(boldFont);
    painter.setPen(color(int(ColorRole::Foreground)));
    // Rectangles here are already placed for the direction: alignments are absolute.
    painter.drawText(nameRect, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), elided);
    if (favorite) {
        // The star follows the text as drawn, so the width is that of the cut name and not of the
        // full one.
        const int width = metrics.horizontalAdvance(elided);
        const int starX = rtl ? nameRect.right() - width - 20 : nameRect.left() + width + 6;
        makeIcon(IconName::Star, favoriteStarColor()).paint(&painter, QRect(starX, line.center().y() - 7, 14, 14));
    }
}

void ItemRowDelegate::paintText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
                                const QColor& textColor, const QStyleOptionViewItem& option, bool leftToRightValue,
                                bool alignEnd) const
{
    if (text.isEmpty())
        return;
    // `alignEnd` flips the side: it puts text on the right in a left-to-right row and on the left
    // in a right-to-left one. The reading order of the text is set separately below.
    const bool rtl = (option.direction == Qt::RightToLeft) != alignEnd;
    painter.setFont(font);
    painter.setPen(textColor);
    const QString elided = QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width());
    QTextOption textOption(Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft));
    // Values that read left to right keep their order inside right-to-left rows.
    textOption.setTextDirection(leftToRightValue ? Qt::LeftToRight : option.direction);
    // QTextOption wraps at words by default, which could push part of the text onto a second line.
    textOption.setWrapMode(QTextOption::NoWrap);
    painter.drawText(rect, elided, textOption);
}

QString ItemRowDelegate::kindName(const QModelIndex& index) const
{
    // KindRole gives the kind as a word, which is the last part of the dictionary key.
    return m_context.texts().text(QStringLiteral("kinds.") + index.data(ItemListModel::KindRole).toString());
}

QString ItemRowDelegate::dateText(const QModelIndex& index) const
{
    return formatListDate(index.data(ItemListModel::UpdatedAtRole).toString(), m_context.texts().lang());
}

} // namespace tamrel::ui

#include "moc_ItemRowDelegate.cpp"
