/*
 * Turns the compiled-in SVG icons into tinted files on disk, one per picture and theme. The
 * constructor writes both themes at once, so a theme switch only needs another file name, which
 * styleImageName builds for writer and style sheet alike.
 */
#include "ui/theme/StyleImages.h"

#include "ui/theme/Palette.h"

#include <QColor>
#include <QFile>

namespace tamrel::ui {
namespace {

bool writeTinted(const QString& folder, const QString& picture, bool dark, ColorRole role)
{
    QFile source(QStringLiteral(":/icons/") + picture + QStringLiteral(".svg"));
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QByteArray svg = source.readAll();
    // HexRgb gives "#rrggbb", a form SVG accepts as a colour.
    svg.replace("currentColor", paletteColor(role, dark).name(QColor::HexRgb).toLatin1());
    QFile target(folder + QLatin1Char('/') + styleImageName(picture, dark));
    return target.open(QIODevice::WriteOnly) && target.write(svg) == svg.size();
}

} // namespace

QString styleImageName(const QString& picture, bool dark)
{
    return picture + (dark ? QStringLiteral("-dark.svg") : QStringLiteral("-light.svg"));
}

StyleImages::StyleImages()
{
    if (!m_dir.isValid())
        return;
    // After the first failure the && skips the remaining writes, and m_folder stays empty.
    bool written = true;
    for (const bool dark : {false, true}) {
        written = written && writeTinted(m_dir.path(), QStringLiteral("check"), dark, ColorRole::OnPrimary);
        written =
            written && writeTinted(m_dir.path(), QStringLiteral("chevron-down"), dark, ColorRole::MutedForeground);
    }
    if (written)
        m_folder = m_dir.path();
}

} // namespace tamrel::ui
