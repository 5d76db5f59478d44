#pragma once

// Where a widget actually draws: the columns whose pixels differ from its background, read from a grab,
// for alignment checks that hold whatever the style's own geometry says.

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cmath>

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

// Why an icon button's icon and label do not sit together in the middle of `button`, or an empty text: the
// inked runs of its middle half must leave no gap wider than 12 px and margins within 4 px of each other.
inline QString iconAndLabelFault(QWidget& button, QRgb background)
{
    const QImage image = grabbed(button);
    const QRect inside(4, image.height() / 4, image.width() - 8, image.height() / 2);
    const QList<QPair<int, int>> runs = inkRuns(image, inside, background);
    if (runs.size() < 2)
        return QStringLiteral("icon and label not both drawn");
    int widestGap = 0;
    for (qsizetype i = 1; i < runs.size(); ++i)
        widestGap = qMax(widestGap, runs.at(i).first - runs.at(i - 1).second - 1);
    if (widestGap > 12)
        return QStringLiteral("a gap of %1 px between icon and label").arg(widestGap);
    const int before = runs.first().first;
    const int after = image.width() - 1 - runs.last().second;
    if (qAbs(before - after) > 4)
        return QStringLiteral("off centre: %1 px before, %2 px after").arg(before).arg(after);
    return {};
}

// The pixel inside `area` farthest from `background`: the full colour of a text or icon drawn there, where
// anti-aliased edges only approach it.
inline QColor strongestInk(const QImage& image, const QRect& area, QRgb background)
{
    QRgb strongest = background;
    int farthest = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int distance = qAbs(qRed(pixel) - qRed(background)) + qAbs(qGreen(pixel) - qGreen(background)) +
                                 qAbs(qBlue(pixel) - qBlue(background));
            if (distance > farthest) {
                farthest = distance;
                strongest = pixel;
            }
        }
    }
    return QColor(strongest);
}

// WCAG contrast ratio of two opaque colours (relative luminance with the sRGB curve).
inline qreal contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto linear = [](qreal v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

} // namespace tamrel::test
