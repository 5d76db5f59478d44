// The packaged icons must show the mark the window paints: a change to host/BrandMark without
// regenerating dist/icons (cmake --build --preset dev --target tamrel-icons) fails here.

#include "host/BrandMark.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

#include <cstdlib>

using tamrel::host::BrandMark;

namespace {

const QString kIconRoot = QStringLiteral(TAMREL_SOURCE_DIR "/dist/icons/hicolor");

// The largest difference of any channel over all pixels, both images taken as premultiplied RGBA.
int largestChannelDifference(const QImage& first, const QImage& second)
{
    const QImage a = first.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage b = second.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* rowA = a.constScanLine(y);
        const uchar* rowB = b.constScanLine(y);
        for (int x = 0; x < a.width() * 4; ++x)
            largest = std::max(largest, std::abs(int(rowA[x]) - int(rowB[x])));
    }
    return largest;
}

} // namespace

class TestBrandIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pngMatchesThePaintedMark_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
            QTest::addRow("%dpx", size) << size;
    }

    void pngMatchesThePaintedMark()
    {
        QFETCH(int, size);
        const QImage packaged(kIconRoot + QStringLiteral("/%1x%1/apps/com.tamrel.desktop.png").arg(size));
        QVERIFY2(!packaged.isNull(), "the icon file is missing or unreadable");
        QCOMPARE(packaged.size(), QSize(size, size));
        QVERIFY(packaged.hasAlphaChannel());
        // PNG keeps straight alpha; rounding when converting back may move an edge pixel by one step.
        QCOMPARE_LE(largestChannelDifference(packaged, BrandMark::image(size)), 2);
    }

    // The scalable icon drawn by an SVG renderer, as a desktop would, must match the painted mark at sizes
    // where the corners and the tag's curves are plainly visible; the SVG rounds coordinates a little.
    void svgMatchesThePaintedMark_data()
    {
        QTest::addColumn<int>("size");
        QTest::addRow("48px") << 48;
        QTest::addRow("256px") << 256;
    }

    void svgMatchesThePaintedMark()
    {
        QFETCH(int, size);
        QSvgRenderer renderer(kIconRoot + QStringLiteral("/scalable/apps/com.tamrel.desktop.svg"));
        QVERIFY(renderer.isValid());
        QCOMPARE(renderer.viewBoxF(), QRectF(0, 0, 32, 32));
        QImage drawn(size, size, QImage::Format_RGBA8888_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        QCOMPARE_LE(largestChannelDifference(drawn, BrandMark::image(size)), 4);
    }
};

QTEST_MAIN(TestBrandIcons)
#include "TestBrandIcons.moc"
