#pragma once

#include "ui/vault/ItemRowDelegate.h"

namespace tamrel::ui {

// A row of the wide list (windows 768 px and wider): name 34 % (avatar, first line, kind under it), second
// value 26 %, third value the rest, update date 9rem. Main thread only.
class ItemTableDelegate : public ItemRowDelegate
{
    Q_OBJECT

public:
    using ItemRowDelegate::ItemRowDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The four column rectangles of a row `width` wide, left to right, in left-to-right coordinates.
    static QList<QRect> columns(int width, int height, int remPx);
    // The name line and the kind line under it, each as tall as its font needs, centred together in `area`.
    static QList<QRect> nameLines(const QRect& area, const QFont& font);
    // At least 64 px, more where the two lines need it.
    static int rowHeight(const QFont& font);

protected:
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                  const QRect& row) const override;
};

} // namespace tamrel::ui
