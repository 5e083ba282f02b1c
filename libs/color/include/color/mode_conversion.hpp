#pragma once
// Colour values to display RGB, between colour modes, and between display RGB and CIE Lab.
//
// Display RGB is red, green and blue 0..1 in the sRGB encoding; the RGB-like modes are taken as
// display RGB directly. CMYK goes through the calling thread's CMYK context (profile_context.hpp),
// else the process-wide default transform pair, else the fixed formulas below. Nothing here fails
// or takes a lock; NaN and out-of-range components pass through the arithmetic unless a step
// clamps. Every conversion copies the alpha unchanged.

#include "color/color_value.hpp"
#include "pixel/pixel_format.hpp"

#include <array>
#include <vector>

namespace color {

using Rgb = std::array<float, 3>;
using Rgba = std::array<float, 4>;
using Cmyk = std::array<float, 4>;
using Lab = std::array<float, 3>; // L* 0..100, a*, b* in CIE units

Rgb to_display_rgb(const Color &color);
// Unchanged when the modes are equal or both RGB-like; otherwise through display RGB. Components
// the target mode does not use are 0.
Color convert_color_mode(const Color &color, ColorMode target);

// sRGB (unclamped) to Lab with the D50 white.
Lab rgb_to_lab(float r, float g, float b);
// Lab to display RGB, always within 0..1.
Rgb lab_to_rgb(float l, float a, float b);

// CMYK inks to display RGB, unclamped.
Rgb cmyk_to_rgb_cached(const Cmyk &cmyk);
// Display RGB (clamped to 0..1 for a transform) to CMYK inks.
Cmyk rgb_to_cmyk_thread(float r, float g, float b);

// The fixed formulas used when no transform can be had.
Rgb cmyk_to_rgb_formula(const Cmyk &cmyk) noexcept;
Cmyk rgb_to_cmyk_formula(float r, float g, float b) noexcept;

// The pixel value list of `format` for a display RGBA colour; alpha appended when the format
// has one.
std::vector<float> rgb_to_pixel_values(const PixelFormat &format, const Rgba &rgba);
// The same into `out`, which holds at least the format's samples per pixel; returns their count.
std::size_t rgb_to_pixel_values_into(const PixelFormat &format, const Rgba &rgba, float *out);

// Grey level of display RGB, the luma weights of mode conversions.
constexpr float rgb_to_grey(float r, float g, float b) noexcept {
  return 0.299f * r + 0.587f * g + 0.114f * b;
}

} // namespace color
