#pragma once

#include "ui/vault/ItemRowDelegate.h"

namespace tamrel::ui {

// A row of the narrow list (windows under 768 px): avatar, first line, the second value under it, and a
// small last line with the third value at the start and the date at the end. Main thread only.
class ItemCardDelegate : public ItemRowDelegate
{
    Q_OBJECT

public:
    using ItemRowDelegate::ItemRowDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The three lines beside the avatar in a row `width` wide, each as tall as its font needs, in
    // left-to-right coordinates.
    static QList<QRect> lines(int width, const QFont& font);

protected:
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                  const QRect& row) const override;
};

} // namespace tamrel::ui
