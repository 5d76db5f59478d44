/*
 * Keeps one table of light and dark colours and derives the rest of the theme from it.
 * paletteColor reads the table; disabledPrimaryFill and applicationPalette get their colours
 * through it, so a changed table value reaches both. Only overlayColor stands apart, using black
 * whatever the theme. Nothing is cached, so a theme switch means calling these functions again
 * with the other flag.
 */
#include "ui/theme/Palette.h"

#include <array>
#include <cstddef>

namespace tamrel::ui {
namespace {

struct Pair
{
    // Written as 0xRRGGBB with no alpha byte; paletteColor makes the colour opaque.
    QRgb light;
    QRgb dark;
};

// Indexed by ColorRole; the order must follow the enumeration.
constexpr std::array<Pair, 24> kColors{{
    {0xf8faf9, 0x08100f}, // Background
    {0x0b1513, 0xe6efed}, // Foreground
    {0xffffff, 0x0f1917}, // Card
    {0xeef2f1, 0x16221f}, // Muted
    {0x4a5a57, 0x9fb2ae}, // MutedForeground
    {0xdde5e3, 0x213230}, // Border
    {0xc9d4d1, 0x2c403c}, // Input
    {0x059669, 0x34d399}, // Ring
    {0x047857, 0x34d399}, // Primary
    {0x065f46, 0x6ee7b7}, // PrimaryHover
    {0xffffff, 0x022c22}, // OnPrimary
    {0xe3f6ee, 0x0f2a23}, // PrimarySoft
    {0x065f46, 0x6ee7b7}, // OnSoft
    {0xe8efed, 0x1a2926}, // Accent
    {0xb91c1c, 0xf87171}, // Danger
    {0xffffff, 0x2a0606}, // OnDanger
    {0xfdecec, 0x2a1313}, // DangerSoft
    {0xb45309, 0xfbbf24}, // Warning
    {0xfdf3e2, 0x2a2110}, // WarningSoft
    {0x15803d, 0x4ade80}, // Success
    {0xe6f6ec, 0x10261a}, // SuccessSoft
    {0x053d2e, 0x053d2e}, // BrandPanel
    {0x047857, 0x047857}, // LogoDeep
    {0x059669, 0x059669}, // LogoLight
}};
// Holds only while LogoLight is the last role. A new role needs a row at its own position and a
// higher array size. The row order itself is not checked here.
static_assert(kColors.size() == static_cast<std::size_t>(ColorRole::LogoLight) + 1);

} // namespace

QColor paletteColor(ColorRole role, bool dark)
{
    const Pair& pair = kColors.at(static_cast<std::size_t>(role));
    // This fromRgb overload ignores the alpha bits, which are zero in the table, and yields a
    // fully opaque colour.
    return QColor::fromRgb(dark ? pair.dark : pair.light);
}

QColor disabledPrimaryFill(bool dark)
{
    constexpr qreal kPrimaryShare = 0.3;
    const QColor primary = paletteColor(ColorRole::Primary, dark);
    const QColor page = paletteColor(ColorRole::Background, dark);
    // Mixes one channel, named by its getter. Light theme red: 4 * 0.3 + 248 * 0.7 = 174.8,
    // rounded to 175; the whole fill is (175, 211, 200).
    const auto mixed = [&](int (QColor::*channel)() const) {
        return qRound((primary.*channel)() * kPrimaryShare + (page.*channel)() * (1 - kPrimaryShare));
    };
    return QColor(mixed(&QColor::red), mixed(&QColor::green), mixed(&QColor::blue));
}

QColor overlayColor(qreal progress)
{
    // Progress 0 is fully transparent and 0.5 gives alpha 0.2. Callers keep progress within 0..1.
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(0.4 * progress));
}

QPalette applicationPalette(bool dark)
{
    const auto color = [dark](ColorRole role) {
        return paletteColor(role, dark);
    };
    QPalette palette;
    palette.setColor(QPalette::Window, color(ColorRole::Background));
    palette.setColor(QPalette::WindowText, color(ColorRole::Foreground));
    palette.setColor(QPalette::Base, color(ColorRole::Card));
    palette.setColor(QPalette::AlternateBase, color(ColorRole::Muted));
    palette.setColor(QPalette::Text, color(ColorRole::Foreground));
    palette.setColor(QPalette::Button, color(ColorRole::Card));
    palette.setColor(QPalette::ButtonText, color(ColorRole::Foreground));
    palette.setColor(QPalette::BrightText, color(ColorRole::OnPrimary));
    palette.setColor(QPalette::PlaceholderText, color(ColorRole::MutedForeground));
    palette.setColor(QPalette::ToolTipBase, color(ColorRole::Card));
    palette.setColor(QPalette::ToolTipText, color(ColorRole::Foreground));
    palette.setColor(QPalette::Link, color(ColorRole::Primary));
    palette.setColor(QPalette::LinkVisited, color(ColorRole::Primary));
    palette.setColor(QPalette::Light, color(ColorRole::Card));
    palette.setColor(QPalette::Midlight, color(ColorRole::Border));
    palette.setColor(QPalette::Mid, color(ColorRole::Input));
    palette.setColor(QPalette::Dark, color(ColorRole::MutedForeground));
    palette.setColor(QPalette::Shadow, color(ColorRole::Foreground));
    // Selected text takes the primary colour at 30 %.
    QColor selection = color(ColorRole::Primary);
    // Changes a local copy; Link and the other Primary uses stay opaque.
    selection.setAlphaF(0.3F);
    palette.setColor(QPalette::Highlight, selection);
    palette.setColor(QPalette::HighlightedText, color(ColorRole::Foreground));
    // Must follow the calls above: setColor without a group fills every group, so running it later
    // would overwrite these half-transparent Disabled colours.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        QColor faded = palette.color(QPalette::Active, role);
        faded.setAlphaF(0.5F);
        palette.setColor(QPalette::Disabled, role, faded);
    }
    return palette;
}

} // namespace tamrel::ui
