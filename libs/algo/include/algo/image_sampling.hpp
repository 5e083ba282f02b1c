#pragma once
// Reading a FloatImage the ways filter kinds do: cropping a rectangle out of it (zeros where the
// image does not reach), bilinear taps at fractional positions with pixel centres at half
// integers (sampling at (x + 0.5, y + 0.5) returns pixel (x, y) exactly), and the luminance of
// one pixel by colour mode. Taps whose weight is not above 0 are never read. Nothing here
// allocates except the crops, and nothing changes the image.

#include "algo/float_image.hpp"
#include "pixel/pixel_format.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace algo {

// What a tap outside the bounds reads. Values of 2 and above act as Wrap.
enum class EdgeMode : std::uint8_t { Transparent = 0, Repeat = 1, Wrap = 2 };

std::vector<float> float_image_crop(const FloatImage &src, const geom::IntRect &rect);
// With premultiply, every channel but the last is multiplied by the last (alpha).
std::vector<float> float_image_crop_padded(const FloatImage &src, const geom::IntRect &rect,
                                           bool premultiply);

float float_image_tap(const FloatImage &src, std::int32_t x, std::int32_t y, std::size_t channel,
                      EdgeMode edge, const geom::IntRect &bounds) noexcept;

// Writes one pixel into out. With alpha_weighted the colour is interpolated with alpha as weight
// and alpha itself bilinearly.
void sample_bilinear(const FloatImage &src, float x, float y, EdgeMode edge,
                     const geom::IntRect &bounds, bool alpha_weighted,
                     std::span<float> out) noexcept;

// Adds one bilinear sample, clamped inside bounds (which must lie inside the image), to out;
// with alpha_weighted the colour adds weight x alpha x value and alpha adds weight x alpha. The
// caller normalises the sum.
void sample_bilinear_clamped(const FloatImage &src, float x, float y, const geom::IntRect &bounds,
                             bool alpha_weighted, std::span<float> out) noexcept;

float pixel_luminance(color::ColorMode mode, bool has_alpha, std::span<const float> samples);

} // namespace algo
