// Writes the application icon for the desktop package from the mark the interface paints, so the packaged
// icon cannot drift from the one in the window: a scalable SVG and the PNG sizes of the hicolor theme.
// Usage: tamrel-render-icons OUTPUT_DIR   (OUTPUT_DIR receives hicolor/…/apps/com.tamrel.desktop.{svg,png})

#include "host/AppConfig.h"
#include "host/BrandMark.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

constexpr int kSvgCanvas = 32;

bool writeSvg(const QString& path)
{
    QSvgGenerator generator;
    generator.setFileName(path);
    generator.setSize(QSize(kSvgCanvas, kSvgCanvas));
    generator.setViewBox(QRect(0, 0, kSvgCanvas, kSvgCanvas));
    generator.setTitle(tamrel::host::AppConfig::productName());
    QPainter painter;
    if (!painter.begin(&generator))
        return false;
    tamrel::host::BrandMark::paint(painter, QRectF(0, 0, kSvgCanvas, kSvgCanvas));
    return painter.end();
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: tamrel-render-icons OUTPUT_DIR\n");
        return 2;
    }
    const QDir root(arguments.at(1));
    const QString name = tamrel::host::AppConfig::identifier();

    const QString scalable = root.filePath(QStringLiteral("hicolor/scalable/apps"));
    if (!QDir().mkpath(scalable) || !writeSvg(QDir(scalable).filePath(name + QStringLiteral(".svg")))) {
        std::fprintf(stderr, "tamrel-render-icons: cannot write the SVG icon under %s\n", qPrintable(scalable));
        return 1;
    }
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString folder = root.filePath(QStringLiteral("hicolor/%1x%1/apps").arg(size));
        if (!QDir().mkpath(folder) ||
            !tamrel::host::BrandMark::image(size).save(QDir(folder).filePath(name + QStringLiteral(".png")))) {
            std::fprintf(stderr, "tamrel-render-icons: cannot write the %d px icon under %s\n", size,
                         qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
