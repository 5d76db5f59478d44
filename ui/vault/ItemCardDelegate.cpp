/*
 * Lays out and paints a card row from one set of line rectangles: lines() computes them from width
 * and font, sizeHint() derives the row height from them, and paintRow() fills them. Sharing them
 * keeps the measured height and the drawn text in step.
 */
#include "ui/vault/ItemCardDelegate.h"

#include "ui/theme/Palette.h"
#include "ui/vault/ItemListModel.h"

#include <QPainter>
#include <QStyle>

namespace tamrel::ui {
namespace {

constexpr int kPadding = 12;

} // namespace

QList<QRect> ItemCardDelegate::lines(int width, const QFont& font)
{
    // 12 px of padding, the 40 px avatar and a 12 px gap put the text at 64; a 360 px row then
    // leaves 284 px for each line.
    const int left = kPadding + 52;
    const int lineWidth = width - left - kPadding;
    const int nameHeight = lineHeight(nameFont(font));
    const int valueHeight = lineHeight(font);
    const QRect name(left, kPadding, lineWidth, nameHeight);
    const QRect value(left, name.bottom() + 1, lineWidth, valueHeight);
    return {name, value, QRect(left, value.bottom() + 1, lineWidth, lineHeight(smallFont(font)))};
}

QSize ItemCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The text block never counts as less than the avatar's 40 px. Lines of 20, 20 and 16 px make
    // 56, so the row is 80 px high.
    return {option.rect.width(),
            qMax(40, lines(option.rect.width(), option.font).last().bottom() + 1 - kPadding) + 2 * kPadding};
}

void ItemCardDelegate::paintRow(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                const QRect& row) const
{
    // Moves a rectangle from row coordinates to the row's place, then mirrors it for right-to-left
    // layouts.
    const auto place = [&](QRect rect) {
        rect.translate(row.topLeft());
        return QStyle::visualRect(option.direction, row, rect);
    };
    const QList<QRect> rows = lines(row.width(), option.font);
    paintAvatar(painter, place(QRect(kPadding, kPadding, 40, 40)).topLeft(), index, option);
    paintFirstLine(painter, place(rows[0]), index, option);
    paintText(painter, place(rows[1]), index.data(ItemListModel::SecondValueRole).toString(), option.font,
              color(int(ColorRole::Foreground)), option, true);

    const QFont small = smallFont(option.font);
    const QString date = dateText(index);
    const int dateWidth = QFontMetrics(small).horizontalAdvance(date) + 4;
    const QColor muted = color(int(ColorRole::MutedForeground));
    const QRect last = rows[2];
    // The third value gives up the date's width and 8 px more, so a long value cannot run into the
    // date.
    paintText(painter, place(last.adjusted(0, 0, -dateWidth - 8, 0)),
              index.data(ItemListModel::ThirdValueRole).toString(), small, muted, option, true);
    paintText(painter, place(QRect(last.right() - dateWidth, last.top(), dateWidth, last.height())), date, small, muted,
              option, false, true);
}

} // namespace tamrel::ui

#include "moc_ItemCardDelegate.cpp"
