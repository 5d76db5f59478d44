#pragma once

#include <QColor>
#include <QPalette>

namespace tamrel::ui {

// The named colours of the interface. Everything drawn asks for a name; the values live only in Palette.cpp.
enum class ColorRole {
    Background,
    Foreground,
    Card,
    Muted,
    MutedForeground,
    Border,
    Input,
    Ring,
    Primary,
    PrimaryHover,
    OnPrimary,
    PrimarySoft,
    OnSoft,
    Accent,
    Danger,
    OnDanger,
    DangerSoft,
    Warning,
    WarningSoft,
    Success,
    SuccessSoft,
    BrandPanel, // the deep green behind the sign-in brand panel, the same in both themes
    LogoDeep,
    LogoLight,
};

// The colour of `role` in the light (`dark` false) or dark theme.
QColor paletteColor(ColorRole role, bool dark);

// A disabled primary button's fill: the primary colour faded into the page, opaque so that it does not
// depend on what stands behind. Its label and icon take the soft text colour (OnSoft), which keeps at least
// 3:1 against this fill in both themes while the pale fill still reads as inactive.
QColor disabledPrimaryFill(bool dark);

// The dimming laid over the frame behind the side drawer (black at 40 %), at `progress` of its fade-in.
QColor overlayColor(qreal progress = 1.0);

// A Qt palette for the theme, so that widgets the style sheet does not reach (menus, scroll bars, tool
// tips, selections) still use the named colours.
QPalette applicationPalette(bool dark);

} // namespace tamrel::ui
