#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

namespace tamrel::ui {

// One service brand of the avatar table: its mark and the addresses that pick it.
struct Brand
{
    QString slug;        // "paypal": lower-case ASCII letters and digits, the stored "si:" value
    QString title;       // "PayPal"
    QString hex;         // the brand colour, six hexadecimal digits without "#"
    QString group;       // "money": the group the brand is listed under
    QStringList domains; // lower-case; an address on one of them or below it shows this brand
    QString path;        // the mark as SVG path data in a 24x24 box

    QColor color() const { return QColor(u'#' + hex); }
};

} // namespace tamrel::ui
