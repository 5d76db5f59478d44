/*
 * Turns the compile-time colour tables into QColor values and picks text that stays readable on a
 * given background. The table lookups accept out-of-range input: index 9 wraps to entry 1, and
 * rank 7 or -1 falls back to entry 0.
 */
#include "ui/theme/ItemColors.h"

#include <cmath>

namespace tamrel::ui {
namespace {

double channelLuminance(int byte)
{
    const double v = byte / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

} // namespace

QColor toColor(Rgb8 rgb)
{
    return QColor(rgb.r, rgb.g, rgb.b);
}

QColor avatarColor(quint32 index)
{
    return toColor(kAvatarColors[index % kAvatarColors.size()]);
}

QColor importanceColor(int rank)
{
    return toColor(kImportanceColors[rank >= 0 && rank < 4 ? rank : 0]);
}

QColor contrastingTextColor(const QColor& background)
{
    const double luminance = 0.2126 * channelLuminance(background.red()) +
                             0.7152 * channelLuminance(background.green()) +
                             0.0722 * channelLuminance(background.blue());
    // The two ratios meet at a luminance of about 0.198, so a darker background gets white and a
    // lighter one the grey.
    const double againstWhite = 1.05 / (luminance + 0.05);
    const double againstGrey = (luminance + 0.05) / 0.0586;
    return againstWhite >= againstGrey ? QColor(0xff, 0xff, 0xff) : QColor(0x11, 0x18, 0x27);
}

QColor avatarForeground()
{
    return QColor(0xff, 0xff, 0xff);
}

QColor importanceRingColor()
{
    return QColor(0, 0, 0, 40);
}

QColor favoriteStarColor()
{
    // amber-500
    return toColor(oklchToSrgb(0.769, 0.188, 70.08));
}

} // namespace tamrel::ui
