#pragma once

// Where a widget actually draws: the columns whose pixels differ from its background, read from a grab,
// for alignment checks that hold whatever the style's own geometry says.

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QWidget>

namespace tamrel::test {

// The widget as painted, with its style sheet.
inline QImage grabbed(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// `threshold`: how far (summed over the channels) a pixel must be from the background to count.
inline bool isInk(QRgb pixel, QRgb background, int threshold)
{
    const int distance = qAbs(qRed(pixel) - qRed(background)) + qAbs(qGreen(pixel) - qGreen(background)) +
                         qAbs(qBlue(pixel) - qBlue(background));
    return distance > threshold;
}

// The runs of inked columns inside `area` (in the image's coordinates), as [left, right] pairs from left to
// right; `background` is the colour that counts as empty. The default threshold ignores faint tints and
// finds text and icons; a low one also finds fills close to the background.
inline QList<QPair<int, int>> inkRuns(const QImage& image, const QRect& area, QRgb background, int threshold = 96)
{
    QList<QPair<int, int>> runs;
    for (int x = area.left(); x <= area.right(); ++x) {
        bool inked = false;
        for (int y = area.top(); y <= area.bottom() && !inked; ++y)
            inked = isInk(image.pixel(x, y), background, threshold);
        if (!inked)
            continue;
        if (!runs.isEmpty() && runs.last().second == x - 1)
            runs.last().second = x;
        else
            runs.append({x, x});
    }
    return runs;
}

} // namespace tamrel::test
