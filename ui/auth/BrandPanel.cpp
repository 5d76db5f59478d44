/*
 * Lays out the panel's labels once and fills them from the dictionary, at the start and again
 * whenever it changes. The background and its dots are painted by hand beneath the child widgets,
 * with the theme read at each paint. The number of points is fixed, so the constructor's loop and
 * retranslate must use the same constant.
 */
#include "ui/auth/BrandPanel.h"

#include "ui/context/ScreenContext.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/widgets/LogoBlock.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tamrel::ui {

namespace {

constexpr int kPointCount = 3;
constexpr int kDotSpacing = 22;
constexpr qreal kDotRadius = 1.0;
constexpr qreal kDotAlpha = 0.12;
constexpr qreal kGridOpacity = 0.25;
constexpr int kBadgeSize = 24;

// White, as everything on the brand panel is in both themes.
QColor onBrand()
{
    // The fixed false asks for the light theme's colour whatever theme is active.
    return paletteColor(ColorRole::OnPrimary, false);
}

// A check mark in a round badge, standing before each point.
class CheckBadge : public QWidget
{
public:
    explicit CheckBadge(QWidget* parent) : QWidget(parent) { setFixedSize(kBadgeSize, kBadgeSize); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = onBrand();
        fill.setAlphaF(0.15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect());
        // An inset of 5 px on each side leaves 14 of the 24 px for the check mark.
        makeIcon(IconName::Check, onBrand()).paint(&painter, rect().adjusted(5, 5, -5, -5));
    }
};

} // namespace

BrandPanel::BrandPanel(ScreenContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_title(new QLabel(this)), m_text(new QLabel(this)),
      m_brandLine(new QLabel(this))
{
    setObjectName(QStringLiteral("brandPanel"));
    setProperty("onDark", true);

    auto* logo = new LogoBlock(context, true, this);
    logo->setOnDark(true);
    m_title->setProperty("role", QStringLiteral("title"));
    m_title->setWordWrap(true);
    m_text->setWordWrap(true);
    m_brandLine->setProperty("role", QStringLiteral("muted"));
    m_brandLine->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 40, 48, 40);
    layout->setSpacing(16);
    layout->addWidget(logo);
    layout->addStretch(1);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    layout->addSpacing(8);
    // Each label is kept in m_points, which must be filled before retranslate runs, because that
    // method indexes it up to kPointCount.
    for (int index = 0; index < kPointCount; ++index) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* point = new QLabel(this);
        point->setWordWrap(true);
        row->addWidget(new CheckBadge(this), 0, Qt::AlignTop);
        row->addWidget(point, 1);
        layout->addLayout(row);
        m_points.append(point);
    }
    layout->addStretch(1);
    layout->addWidget(m_brandLine);

    connect(&m_context, &ScreenContext::dictionaryChanged, this, &BrandPanel::retranslate);
    retranslate();
}

void BrandPanel::retranslate()
{
    const Dictionary& texts = m_context.dictionary();
    m_title->setText(texts.text(QStringLiteral("panelTitle")));
    m_text->setText(texts.text(QStringLiteral("panelText")));
    const QStringList points = texts.list(QStringLiteral("panelPoints"));
    for (int index = 0; index < kPointCount; ++index)
        m_points[index]->setText(points.value(index));
    m_brandLine->setText(texts.text(QStringLiteral("brandLine")));
}

void BrandPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), paletteColor(ColorRole::BrandPanel, m_context.isDarkTheme()));
    painter.setRenderHint(QPainter::Antialiasing);
    // Set after the background is filled, so that the fill keeps its full strength. The opacity
    // multiplies with the dot's own alpha: 0.25 * 0.12 gives 0.03.
    painter.setOpacity(kGridOpacity);
    QColor dot = onBrand();
    dot.setAlphaF(kDotAlpha);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    // Starting half a step in puts the dot centres at 11, 33, 55 and so on, in both directions.
    for (int y = kDotSpacing / 2; y < height(); y += kDotSpacing) {
        for (int x = kDotSpacing / 2; x < width(); x += kDotSpacing)
            painter.drawEllipse(QPointF(x, y), kDotRadius, kDotRadius);
    }
}

} // namespace tamrel::ui

#include "moc_BrandPanel.cpp"
