#include "color/mode_conversion.hpp"

#include "color/srgb_transfer.hpp"
#include "pixel/sample_encoding.hpp"

#include <algorithm>
#include <cmath>

namespace color {
namespace {

float lab_f(float t) noexcept {
  return t > 0.008856453f ? std::cbrt(t) : t / 0.12841856f + 0.13793103f;
}

float lab_g(float t) noexcept {
  return t > 0.20689656f ? t * t * t : (t - 0.13793103f) * 0.12841856f;
}

Color from_rgb_triple(const Rgb &rgb, ColorMode target, float alpha) {
  if (is_rgb_like(target))
    return {ColorMode::Rgb, {rgb[0], rgb[1], rgb[2], 0.0f}, alpha};
  if (is_grey_like(target))
    return {target, {rgb_to_grey(rgb[0], rgb[1], rgb[2]), 0.0f, 0.0f, 0.0f}, alpha};
  if (target == ColorMode::Cmyk)
    return {ColorMode::Cmyk, rgb_to_cmyk_thread(rgb[0], rgb[1], rgb[2]), alpha};
  const Lab lab = rgb_to_lab(rgb[0], rgb[1], rgb[2]);
  return {ColorMode::Lab,
          {lab_l_to_unit(lab[0]), lab_ab_to_unit(lab[1]), lab_ab_to_unit(lab[2]), 0.0f},
          alpha};
}

} // namespace

Lab rgb_to_lab(float r, float g, float b) {
  const float lr = srgb_to_linear(r), lg = srgb_to_linear(g), lb = srgb_to_linear(b);
  const float x = (0.436074f * lr + 0.385064f * lg + 0.14308f * lb) / 0.96422f;
  const float y = 0.222504f * lr + 0.716878f * lg + 0.060618f * lb;
  const float z = (0.013932f * lr + 0.097104f * lg + 0.714173f * lb) / 0.82521f;
  const float fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
  return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

Rgb lab_to_rgb(float l, float a, float b) {
  const float fy = (l + 16.0f) / 116.0f;
  const float fx = fy + a / 500.0f;
  const float fz = fy - b / 200.0f;
  const float x = lab_g(fx) * 0.96422f, y = lab_g(fy), z = lab_g(fz) * 0.82521f;
  const std::array<float, 3> linear{3.133856f * x - 1.616867f * y - 0.490615f * z,
                                    -0.978768f * x + 1.916142f * y + 0.033454f * z,
                                    0.071945f * x - 0.228991f * y + 1.405243f * z};
  Rgb out{};
  for (std::size_t i = 0; i < 3; ++i)
    // NaN is clamped too: the result stays within 0..1 for every input.
    out[i] = linear_to_srgb(linear[i] > 0.0f ? std::min(linear[i], 1.0f) : 0.0f);
  return out;
}

Rgb cmyk_to_rgb_formula(const Cmyk &v) noexcept {
  const float k = 1.0f - v[3];
  return {(1.0f - v[0]) * k, (1.0f - v[1]) * k, (1.0f - v[2]) * k};
}

Cmyk rgb_to_cmyk_formula(float r, float g, float b) noexcept {
  // fmax passes over a NaN operand.
  const float k = 1.0f - std::fmax(std::fmax(r, g), b);
  if (k >= 0.999999f)
    return {0.0f, 0.0f, 0.0f, 1.0f};
  const float d = 1.0f - k;
  return {(1.0f - r - k) / d, (1.0f - g - k) / d, (1.0f - b - k) / d, k};
}

Rgb to_display_rgb(const Color &color) {
  const auto &c = color.c;
  if (is_rgb_like(color.mode))
    return {c[0], c[1], c[2]};
  if (is_grey_like(color.mode))
    return {c[0], c[0], c[0]};
  if (color.mode == ColorMode::Cmyk)
    return cmyk_to_rgb_cached(c);
  return lab_to_rgb(unit_to_lab_l(c[0]), unit_to_lab_ab(c[1]), unit_to_lab_ab(c[2]));
}

Color convert_color_mode(const Color &color, ColorMode target) {
  if (color.mode == target || (is_rgb_like(color.mode) && is_rgb_like(target)))
    return color;
  return from_rgb_triple(to_display_rgb(color), target, color.alpha);
}

std::size_t rgb_to_pixel_values_into(const PixelFormat &format, const Rgba &rgba, float *out) {
  const ColorMode m = format.mode;
  if (is_grey_like(m)) {
    out[0] = rgb_to_grey(rgba[0], rgba[1], rgba[2]);
  } else if (is_rgb_like(m)) {
    std::copy_n(rgba.begin(), 3, out);
  } else if (m == ColorMode::Cmyk) {
    const Cmyk cmyk = rgb_to_cmyk_thread(rgba[0], rgba[1], rgba[2]);
    std::copy_n(cmyk.begin(), 4, out);
  } else {
    const Lab lab = rgb_to_lab(rgba[0], rgba[1], rgba[2]);
    out[0] = lab_l_to_unit(lab[0]);
    out[1] = lab_ab_to_unit(lab[1]);
    out[2] = lab_ab_to_unit(lab[2]);
  }
  if (format.alpha)
    out[format.alpha_index()] = rgba[3];
  return format.samples_per_pixel();
}

std::vector<float> rgb_to_pixel_values(const PixelFormat &format, const Rgba &rgba) {
  std::vector<float> values(format.samples_per_pixel());
  rgb_to_pixel_values_into(format, rgba, values.data());
  return values;
}

} // namespace color
