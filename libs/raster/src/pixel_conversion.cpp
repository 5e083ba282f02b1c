#include "raster/pixel_conversion.hpp"

#include "pixel_values.hpp"

#include "base/contract.hpp"

#include <algorithm>

namespace raster {
namespace detail {

color::Rgba display_rgba(const color::PixelFormat &format, const float *v) {
  const float alpha = format.alpha ? v[format.alpha_index()] : 1.0f;
  // The two classes that need no colour maths, inline for the per-pixel loops.
  if (color::is_grey_like(format.mode))
    return {v[0], v[0], v[0], alpha};
  if (color::is_rgb_like(format.mode))
    return {v[0], v[1], v[2], alpha};
  color::Color colour{format.mode, {}, 1.0f};
  std::copy_n(v, std::min<std::size_t>(format.color_channels(), 4), colour.c.begin());
  const color::Rgb rgb = color::to_display_rgb(colour);
  return {rgb[0], rgb[1], rgb[2], alpha};
}

std::size_t convert_values(const color::PixelFormat &from, const color::PixelFormat &to,
                           const float *v, PixelValues &out) {
  if (from.mode != to.mode)
    return color::rgb_to_pixel_values_into(to, display_rgba(from, v), out.data());
  const std::size_t c = to.color_channels();
  std::copy_n(v, c, out.begin());
  if (to.alpha)
    out[c] = from.alpha ? v[from.alpha_index()] : 1.0f;
  return to.samples_per_pixel();
}

} // namespace detail

namespace {

void check_values(const color::PixelFormat &format, std::span<const float> values) {
  base::expects(values.size() >= format.samples_per_pixel(),
                "pixel value list shorter than the format's samples");
}

} // namespace

color::Rgba pixel_to_display_rgba(const color::PixelFormat &format, std::span<const float> values) {
  check_values(format, values);
  return detail::display_rgba(format, values.data());
}

std::vector<float> convert_pixel_values(const color::PixelFormat &from,
                                        const color::PixelFormat &to,
                                        std::span<const float> values) {
  check_values(from, values);
  detail::PixelValues out{};
  const std::size_t n = detail::convert_values(from, to, values.data(), out);
  return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)};
}

} // namespace raster
