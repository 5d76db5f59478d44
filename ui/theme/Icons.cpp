#include "ui/theme/Icons.h"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <optional>

using namespace Qt::StringLiterals;

namespace tamrel::ui {
namespace {

// How much of the normal colour a disabled icon keeps, so it reads as inactive in both themes.
constexpr qreal disabledOpacity = 0.4;

// Draws one tinted SVG document. The document is parsed only when a pixmap is missing from the cache,
// so creating icons (for every row, on every theme change) costs a resource read and a text replace.
class TintedSvgEngine final : public QIconEngine
{
public:
    // `disabledSvg`, when given, is drawn as it is for the disabled mode instead of the faded `svg`.
    TintedSvgEngine(QByteArray svg, QString cacheKey, bool mirrored, QByteArray disabledSvg = {})
        : m_svg(std::move(svg)), m_disabledSvg(std::move(disabledSvg)), m_cacheKey(std::move(cacheKey)),
          m_mirrored(mirrored)
    {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        const QSize pixels = (QSizeF(size) * scale).toSize();
        if (pixels.isEmpty())
            return {};
        const QString key = u"%1|%2x%3|%4|%5"_s.arg(m_cacheKey)
                                .arg(pixels.width())
                                .arg(pixels.height())
                                .arg(mode == QIcon::Disabled ? 1 : 0)
                                .arg(m_mirrored ? 1 : 0);
        QPixmap pixmap;
        if (!QPixmapCache::find(key, &pixmap)) {
            pixmap = QPixmap::fromImage(render(pixels, mode == QIcon::Disabled));
            QPixmapCache::insert(key, pixmap);
        }
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QString key() const override { return u"tamrel-tinted-svg"_s; }
    QIconEngine* clone() const override { return new TintedSvgEngine(*this); }
    bool isNull() override { return m_svg.isEmpty(); }

private:
    QImage render(const QSize& pixels, bool disabled) const
    {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        const bool ownDisabled = disabled && !m_disabledSvg.isEmpty();
        QSvgRenderer renderer(ownDisabled ? m_disabledSvg : m_svg);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        painter.end();
        // Flip the pixels rather than the painter, so both forms rasterise alike and match exactly.
        if (m_mirrored)
            image = image.mirrored(true, false);
        if (!disabled || ownDisabled)
            return image;
        // Fade the finished drawing: fading each stroke would darken where strokes overlap.
        QImage faded(pixels, QImage::Format_ARGB32_Premultiplied);
        faded.fill(Qt::transparent);
        QPainter fader(&faded);
        fader.setOpacity(disabledOpacity);
        fader.drawImage(0, 0, image);
        return faded;
    }

    QByteArray m_svg;
    QByteArray m_disabledSvg;
    QString m_cacheKey;
    bool m_mirrored;
};

QByteArray painted(QByteArray svg, const QColor& color)
{
    // The alpha channel goes into the opacity attributes below: SVG tiny colours have no alpha.
    const QByteArray rgb = color.name(QColor::HexRgb).toLatin1();
    svg.replace("currentColor", rgb);
    if (color.alpha() != 255) {
        const QByteArray opacity = QByteArray::number(color.alphaF(), 'g', 3);
        svg.replace("<svg", "<svg opacity=\"" + opacity + '"');
    }
    return svg;
}

QIcon tinted(const QByteArray& svg, const QString& sourceKey, const QColor& color, bool mirrored,
             std::optional<QColor> disabledColor = std::nullopt)
{
    if (svg.isEmpty())
        return {};
    QString cacheKey = sourceKey + u'|' + color.name(QColor::HexArgb);
    QByteArray disabledSvg;
    if (disabledColor) {
        disabledSvg = painted(svg, *disabledColor);
        cacheKey += u'|' + disabledColor->name(QColor::HexArgb);
    }
    return QIcon(new TintedSvgEngine(painted(svg, color), cacheKey, mirrored, std::move(disabledSvg)));
}

QIcon namedIcon(const QString& name, const QColor& color, bool mirrored,
                std::optional<QColor> disabledColor = std::nullopt)
{
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    QFile file(u":/icons/"_s + name + u".svg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return tinted(file.readAll(), u"icon:"_s + name, color, mirrored, disabledColor);
}

// An outline pictogram filled as well: a favourite's star reads as "not a favourite" when hollow.
QIcon filledIcon(const QString& name, const QColor& color)
{
    QFile file(u":/icons/"_s + name + u".svg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    svg.replace("fill=\"none\"", "fill=\"currentColor\"");
    return tinted(svg, u"filled:"_s + name, color, false);
}

} // namespace

QIcon icon(const QString& name, const QColor& color)
{
    return namedIcon(name, color, false);
}

QIcon mirroredIcon(const QString& name, const QColor& color)
{
    return namedIcon(name, color, true);
}

QIcon directionalIcon(const QString& name, const QColor& color, Qt::LayoutDirection direction)
{
    return namedIcon(name, color, direction == Qt::RightToLeft);
}

QIcon pathIcon(const QString& pathData, const QColor& color)
{
    if (pathData.isEmpty())
        return {};
    // Path data is plain numbers and command letters; escape anyway so no mark can end the attribute.
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"currentColor\">"
                           "<path d=\"" +
                           pathData.toHtmlEscaped().toUtf8() + "\"/></svg>";
    return tinted(svg, u"path:"_s + pathData, color, false);
}

namespace {

QString iconFileName(IconName name)
{
    return [name] {
        switch (name) {
        case IconName::Sun:
            return u"sun"_s;
        case IconName::Moon:
            return u"moon"_s;
        case IconName::Globe:
            return u"globe"_s;
        case IconName::Lock:
            return u"lock"_s;
        case IconName::Exit:
            return u"log-out"_s;
        case IconName::Vault:
            return u"vault"_s;
        case IconName::Key:
            return u"key"_s;
        case IconName::People:
            return u"users"_s;
        case IconName::Gear:
            return u"settings"_s;
        case IconName::Close:
            return u"x"_s;
        case IconName::Check:
            return u"check"_s;
        case IconName::Plus:
            return u"plus"_s;
        case IconName::Search:
            return u"search"_s;
        case IconName::Star:
            return u"star"_s;
        }
        return QString();
    }();
}

} // namespace

QIcon makeIcon(IconName name, const QColor& color, bool mirrored)
{
    if (name == IconName::Star)
        return filledIcon(iconFileName(name), color);
    return namedIcon(iconFileName(name), color, mirrored);
}

QIcon makeButtonIcon(IconName name, const QColor& textColor, const QColor& disabledTextColor)
{
    return namedIcon(iconFileName(name), textColor, false, disabledTextColor);
}

} // namespace tamrel::ui
