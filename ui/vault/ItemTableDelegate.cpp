/*
 * Lays out and paints the cells of a wide row. The static functions compute column, line and
 * height geometry from sizes and fonts alone, in left-to-right coordinates. paintRow moves each
 * rectangle to the row's place, mirrors it for right-to-left, and hands it to the drawing helpers
 * of the base class. sizeHint and the name cell measure the same two fonts, so the height fits the
 * lines painted in it.
 */
#include "ui/vault/ItemTableDelegate.h"

#include "ui/theme/Palette.h"
#include "ui/vault/ItemListModel.h"

#include <QPainter>
#include <QStyle>

namespace tamrel::ui {
namespace {

constexpr int kRowHeight = 64;
constexpr int kCellPadding = 12;
constexpr int kLinesPadding = 10; // above and below the two lines of the name cell

} // namespace

QList<QRect> ItemTableDelegate::columns(int width, int height, int remPx)
{
    const int inner = width - 2 * kCellPadding;
    // At width 1000 and 16 px per rem, inner is 976: name 331, second 253, updated 144, and third
    // the remaining 248. The third column thus also takes up what the integer divisions drop.
    const int name = inner * 34 / 100;
    const int second = inner * 26 / 100;
    const int updated = 9 * remPx;
    // When the other columns already fill the row, the third shrinks to 0 and does not go
    // negative.
    const int third = qMax(0, inner - name - second - updated);
    int x = kCellPadding;
    QList<QRect> result;
    for (int columnWidth : {name, second, third, updated}) {
        result.append(QRect(x, 0, columnWidth, height));
        x += columnWidth;
    }
    return result;
}

QList<QRect> ItemTableDelegate::nameLines(const QRect& area, const QFont& font)
{
    const int nameHeight = lineHeight(nameFont(font));
    const int kindHeight = lineHeight(smallFont(font));
    // Lines of 22 and 19 px in a 64 px area leave 23 px, so the pair starts 11 px down.
    const int top = area.top() + (area.height() - nameHeight - kindHeight) / 2;
    return {QRect(area.left(), top, area.width(), nameHeight),
            QRect(area.left(), top + nameHeight, area.width(), kindHeight)};
}

int ItemTableDelegate::rowHeight(const QFont& font)
{
    // Lines of 22 and 19 px need 61 px, so the row stays at 64; lines of 28 and 24 px make it 72.
    return qMax(kRowHeight, 2 * kLinesPadding + lineHeight(nameFont(font)) + lineHeight(smallFont(font)));
}

QSize ItemTableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The height depends on the font and not on the item, as the view's uniform item sizes
    // require.
    return {option.rect.width(), rowHeight(option.font)};
}

void ItemTableDelegate::paintRow(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                 const QRect& row) const
{
    // The rem is derived from the line height at 16 to 22: a font 33 px high gives 24 px. It does
    // not go below 12.
    const int remPx = qMax(12, option.fontMetrics.height() * 16 / 22);
    const QList<QRect> cells = columns(row.width(), row.height(), remPx);
    const auto place = [&](QRect rect) {
        // Shift first, mirror second: visualRect mirrors within `row`, so the rectangle must
        // already be in the row's coordinates.
        rect.translate(row.topLeft());
        return QStyle::visualRect(option.direction, row, rect);
    };
    const QColor muted = color(int(ColorRole::MutedForeground));
    const QColor foreground = color(int(ColorRole::Foreground));

    const QRect nameCell = cells[0].adjusted(0, 0, -kCellPadding, 0);
    // The whole square is mirrored before its corner is taken; mirroring the corner alone would
    // put the avatar outside its place in right-to-left rows.
    paintAvatar(painter, place(QRect(nameCell.left(), (row.height() - 40) / 2, 40, 40)).topLeft(), index, option);
    // 52 px are the 40 px avatar and a 12 px gap.
    const QList<QRect> lines = nameLines(nameCell.adjusted(52, 0, 0, 0), option.font);
    paintFirstLine(painter, place(lines[0]), index, option);
    const QFont small = smallFont(option.font);
    paintText(painter, place(lines[1]), kindName(index), small, muted, option, false);

    paintText(painter, place(cells[1].adjusted(0, 0, -kCellPadding, 0)),
              index.data(ItemListModel::SecondValueRole).toString(), option.font, foreground, option, true);
    paintText(painter, place(cells[2].adjusted(0, 0, -kCellPadding, 0)),
              index.data(ItemListModel::ThirdValueRole).toString(), option.font, muted, option, true);
    // No gap is cut off here, since the row's own padding follows the last column.
    paintText(painter, place(cells[3]), dateText(index), small, muted, option, false);
}

} // namespace tamrel::ui

#include "moc_ItemTableDelegate.cpp"
