#pragma once

#include <QIcon>
#include <QImage>
#include <QRectF>

class QPainter;

namespace tamrel::host {

// The emerald Tamrel mark: a rounded square, lighter in its upper part, with a white tag-shaped key and a
// small dot. Drawn rather than loaded so the window and tray icons need no asset at start. Main thread only
// (QIcon and QPainter on widgets); images may be made on any thread.
class BrandMark
{
public:
    // Paints the mark into `bounds` (square for the intended shape).
    static void paint(QPainter& painter, const QRectF& bounds);
    // An RGBA image of `size` × `size` pixels; 32 is the default window and tray icon.
    static QImage image(int size = 32);
    // The mark at the common icon sizes.
    static QIcon icon();
};

} // namespace tamrel::host
