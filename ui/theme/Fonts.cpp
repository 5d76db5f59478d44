/*
 * Loads the embedded fonts and turns a text-size name into pixel sizes and ready fonts. A name
 * becomes a factor, the factor scales the 16 px base, and rootFont() rounds the result: "small"
 * gives 14 px, "larger" 20 px.
 */
#include "ui/theme/Fonts.h"

#include "ui/theme/StyleSheet.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>

namespace tamrel::ui {
namespace {

// The root size the interface's measures were made for (1rem), before the user's text-size factor.
constexpr qreal kBasePixels = 16.0;

} // namespace

bool registerEmbeddedFonts(const QString& directory)
{
    const QDir fonts(directory);
    const QStringList files = fonts.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
    for (const QString& file : files)
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    // Single files that fail to load are not reported; the answer depends only on the interface
    // family.
    return QFontDatabase::hasFamily(sansFamily());
}

qreal textSizeFactor(const QString& size)
{
    if (size == QLatin1String("small"))
        return 0.875;
    if (size == QLatin1String("large"))
        return 1.125;
    if (size == QLatin1String("larger"))
        return 1.25;
    return 1.0;
}

qreal remPixels(qreal factor)
{
    return kBasePixels * factor;
}

QFont rootFont(qreal factor)
{
    // Looked up on each call, so a font made before registerEmbeddedFonts() has run can fall back
    // to the system's.
    QFont font = QFontDatabase::hasFamily(sansFamily()) ? QFont(sansFamily())
                                                        : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(qRound(remPixels(factor)));
    return font;
}

QFont monoFont(int pixelSize)
{
    QFont font = QFontDatabase::hasFamily(monoFamily()) ? QFont(monoFamily())
                                                        : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace tamrel::ui
