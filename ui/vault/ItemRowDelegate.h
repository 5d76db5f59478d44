#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace tamrel::ui {

class BrandTable;
class Dictionary;

// What both row delegates draw alike: the row's background (the open item on the primary-soft colour),
// the avatar, and the first line (importance dot, name cut with an ellipsis, a star for favourites). The
// table and card delegates place the rest. Main thread only.
class ItemRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    struct Context
    {
        std::function<const Dictionary&()> texts;
        std::function<const BrandTable*()> brands; // null until the table has loaded
        std::function<bool()> dark;
        std::function<QString()> openId;
        std::function<qreal(int row)> entrance; // 0..1 of a row's entrance
    };

    ItemRowDelegate(Context context, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const final;

    // The first line's face: the row's font in semi-bold.
    static QFont nameFont(const QFont& font);
    // The row's font at 85 %, for the kind name, the date and the narrow list's last line.
    static QFont smallFont(const QFont& font);
    // The height a line of `font` needs whole: its ascent and descent, so that the dots Arabic letters carry
    // below the line are not cut at the larger text sizes.
    static int lineHeight(const QFont& font);

protected:
    // Draws the row's own cells inside `row` (already shifted and faded for the entrance).
    virtual void paintRow(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                          const QRect& row) const = 0;

    // The avatar in a 40 px square at `topLeft`.
    void paintAvatar(QPainter& painter, const QPoint& topLeft, const QModelIndex& index,
                     const QStyleOptionViewItem& option) const;
    // Dot, name and star in `line`; the name takes what is left.
    void paintFirstLine(QPainter& painter, const QRect& line, const QModelIndex& index,
                        const QStyleOptionViewItem& option) const;
    // A plain text in `color`, elided, optionally as a left-to-right value aligned with the reading
    // direction (or with the end side when `alignEnd`).
    void paintText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, const QColor& color,
                   const QStyleOptionViewItem& option, bool leftToRightValue, bool alignEnd = false) const;
    // The kind's name ("Logins") and the list date of a row.
    QString kindName(const QModelIndex& index) const;
    QString dateText(const QModelIndex& index) const;

    QColor color(int role) const;
    const Context& context() const { return m_context; }

private:
    Context m_context;
};

} // namespace tamrel::ui
