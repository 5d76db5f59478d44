#pragma once

#include <array>
#include <cstdint>

namespace tamrel::ui {

// An sRGB colour as three bytes.
struct Rgb8
{
    std::uint8_t r = 0, g = 0, b = 0;

    constexpr bool operator==(const Rgb8&) const = default;
};

namespace oklch_detail {

// The standard library's math is not constexpr in C++20; these series are exact to double precision over
// the ranges the conversion uses, so the tables below are computed by the compiler.
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kLn2 = 0.69314718055994530942;

constexpr double sine(double x)
{
    while (x > kPi)
        x -= 2 * kPi;
    while (x < -kPi)
        x += 2 * kPi;
    double term = x, sum = x;
    for (int n = 1; n < 30; ++n) {
        term *= -x * x / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

constexpr double cosine(double x)
{
    return sine(x + kPi / 2);
}

constexpr double naturalLog(double x)
{
    // x = m * 2^k with m in [0.5, 1), then ln(m) = 2 atanh((m - 1) / (m + 1)).
    int k = 0;
    while (x >= 1) {
        x /= 2;
        ++k;
    }
    while (x < 0.5) {
        x *= 2;
        --k;
    }
    const double z = (x - 1) / (x + 1);
    double power = z, sum = 0;
    for (int n = 0; n < 40; ++n) {
        sum += power / (2 * n + 1);
        power *= z * z;
    }
    return 2 * sum + k * kLn2;
}

constexpr double exponential(double y)
{
    int k = 0;
    while (y > kLn2 / 2) {
        y -= kLn2;
        ++k;
    }
    while (y < -kLn2 / 2) {
        y += kLn2;
        --k;
    }
    double term = 1, sum = 1;
    for (int n = 1; n < 30; ++n) {
        term *= y / n;
        sum += term;
    }
    for (; k > 0; --k)
        sum *= 2;
    for (; k < 0; ++k)
        sum /= 2;
    return sum;
}

// Linear light to the sRGB transfer curve, clipped to the gamut and rounded to a byte.
constexpr std::uint8_t encode(double linear)
{
    double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * exponential(naturalLog(linear) / 2.4) - 0.055;
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    return static_cast<std::uint8_t>(v * 255 + 0.5);
}

} // namespace oklch_detail

// The sRGB bytes of an OKLCH colour: lightness 0..1, chroma, hue in degrees. Colours outside the sRGB gamut
// are clipped per channel. Usable at compile time.
constexpr Rgb8 oklchToSrgb(double lightness, double chroma, double hueDegrees)
{
    using namespace oklch_detail;
    const double hue = hueDegrees * kPi / 180;
    const double a = chroma * cosine(hue);
    const double b = chroma * sine(hue);
    const double l1 = lightness + 0.3963377774 * a + 0.2158037573 * b;
    const double m1 = lightness - 0.1055613458 * a - 0.0638541728 * b;
    const double s1 = lightness - 0.0894841775 * a - 1.2914855480 * b;
    const double l = l1 * l1 * l1, m = m1 * m1 * m1, s = s1 * s1 * s1;
    return {encode(+4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
            encode(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
            encode(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)};
}

} // namespace tamrel::ui
