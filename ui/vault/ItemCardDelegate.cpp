#include "ui/vault/ItemCardDelegate.h"

#include "ui/theme/Palette.h"
#include "ui/vault/ItemListModel.h"

#include <QPainter>
#include <QStyle>

namespace tamrel::ui {
namespace {

constexpr int kPadding = 12;

} // namespace

QSize ItemCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), 3 * option.fontMetrics.height() + 2 * kPadding};
}

void ItemCardDelegate::paintRow(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                const QRect& row) const
{
    const auto place = [&](QRect rect) {
        rect.translate(row.topLeft());
        return QStyle::visualRect(option.direction, row, rect);
    };
    const int line = option.fontMetrics.height();
    paintAvatar(painter, place(QRect(kPadding, kPadding, 40, 40)).topLeft(), index, option);
    const int left = kPadding + 52;
    const int width = row.width() - left - kPadding;
    paintFirstLine(painter, place(QRect(left, kPadding, width, line)), index, option);
    paintText(painter, place(QRect(left, kPadding + line, width, line)),
              index.data(ItemListModel::SecondValueRole).toString(), option.font, color(int(ColorRole::Foreground)),
              option, true);

    const QFont small = smallFont(option.font);
    const QString date = dateText(index);
    const int dateWidth = QFontMetrics(small).horizontalAdvance(date) + 4;
    const QColor muted = color(int(ColorRole::MutedForeground));
    const QRect last(left, kPadding + 2 * line, width, line);
    paintText(painter, place(last.adjusted(0, 0, -dateWidth - 8, 0)),
              index.data(ItemListModel::ThirdValueRole).toString(), small, muted, option, true);
    paintText(painter, place(QRect(last.right() - dateWidth, last.top(), dateWidth, line)), date, small, muted, option,
              false, true);
}

} // namespace tamrel::ui

#include "moc_ItemCardDelegate.cpp"
