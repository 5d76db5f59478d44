#pragma once

#include "ui/theme/Oklch.h"

#include <QColor>
#include <QString>

#include <array>

namespace tamrel::ui {

// The avatar backgrounds, in the order the name colour picks them: emerald, sky, violet, rose, amber, teal,
// indigo, fuchsia. Converted from their OKLCH definitions once, at compile time.
inline constexpr std::array<Rgb8, 8> kAvatarColors{
    oklchToSrgb(0.508, 0.118, 165.612), oklchToSrgb(0.500, 0.134, 242.749), oklchToSrgb(0.491, 0.270, 292.581),
    oklchToSrgb(0.514, 0.222, 16.935),  oklchToSrgb(0.555, 0.163, 48.998),  oklchToSrgb(0.511, 0.096, 186.391),
    oklchToSrgb(0.457, 0.240, 277.023), oklchToSrgb(0.518, 0.253, 323.949),
};

// The importance dots: "normal" green, "important" yellow, "very_important" orange, "sensitive" red.
inline constexpr std::array<Rgb8, 4> kImportanceColors{
    oklchToSrgb(0.871, 0.150, 154.449),
    oklchToSrgb(0.852, 0.199, 91.936),
    oklchToSrgb(0.705, 0.213, 47.604),
    oklchToSrgb(0.577, 0.245, 27.325),
};

QColor toColor(Rgb8 rgb);

// The avatar background of entry `index` (taken modulo 8).
QColor avatarColor(quint32 index);

// The dot colour of an importance rank 0..3 (out-of-range ranks read as 0).
QColor importanceColor(int rank);

// The text and mark colour drawn on a brand colour: white when white contrasts at least as well as the
// dark grey #111827, else that grey (relative luminance with the sRGB curve, contrast ratios with 0.05).
QColor contrastingTextColor(const QColor& background);

// White, as drawn on avatar colours.
QColor avatarForeground();

// The faint ring around an importance dot.
QColor importanceRingColor();

// The filled star of favourites.
QColor favoriteStarColor();

} // namespace tamrel::ui
