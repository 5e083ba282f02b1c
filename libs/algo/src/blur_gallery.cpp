/*
 * Renders blurs whose strength changes from pixel to pixel: a tilted focus band, elliptical
 * irises, or a field spread between pins. Each entry point turns its settings into one sigma per
 * target pixel plus the largest sigma, and render_levels then mixes up to seven uniformly blurred
 * copies of the source to match. When the largest sigma is under 0.3 the source is merely cropped,
 * and an empty target or a source without channels gives an empty vector.
 */
#include "algo/blur_gallery.hpp"

#include "algo/blur_gallery_maps.hpp"
#include "algo/image_sampling.hpp"
#include "algo/multi_box_blur.hpp"

#include <algorithm>
#include <cmath>

namespace algo {
namespace {

constexpr float kDegrees = 0.017453292f;

// Blur is limited to 500, so sigma reaches at most 300. A NaN passes through the clamp, which is
// why callers test with !(sigma_max >= 0.3f) rather than a plain less-than.
float sigma_of(float blur) noexcept { return std::clamp(blur, 0.0f, 500.0f) * 0.6f; }

float shorter_side(const geom::IntRect &r) noexcept {
  const float m = std::min(static_cast<float>(r.width()), static_cast<float>(r.height()));
  return !r.empty() && m > 1 ? m : 1.0f;
}

struct Position {
  float x, y;
};

// Maps fractions of the rectangle to image coordinates: with x from 100 to 300, fx = 0.25 gives
// 150. An empty rectangle collapses to its first corner.
Position place(const geom::IntRect &r, float fx, float fy) noexcept {
  const float w = r.empty() ? 0.0f : static_cast<float>(r.width());
  const float h = r.empty() ? 0.0f : static_cast<float>(r.height());
  return {static_cast<float>(r.x0) + fx * w, static_cast<float>(r.y0) + fy * h};
}

// Blends the level images by each pixel's sigma; levels no pixel needs are never blurred.
std::vector<float> render_levels(const FloatImage &source, const geom::IntRect &target, bool alpha,
                                 std::span<const float> sigma, float sigma_max) {
  const std::size_t c = source.channels;
  // The levels double from sigma_max / 32 upwards. For sigma_max 32 they are 0, 1, 2, 4, 8, 16 and
  // 32, and a pixel of sigma 6 takes half of level 4 and half of level 8.
  const float levels[7] = {
      0, sigma_max / 32, sigma_max / 16, sigma_max / 8, sigma_max / 4, sigma_max / 2, sigma_max};
  const std::vector<float> work = float_image_crop_padded(source, source.rect, alpha);
  const auto tw = static_cast<std::size_t>(target.width());
  const std::size_t pixels = tw * static_cast<std::size_t>(target.height());
  std::vector<float> out(pixels * c, 0.0f);
  std::vector<float> blurred;
  for (int i = 0; i < 7; ++i) {
    bool needed = false;
    for (std::size_t p = 0; p < pixels && !needed; ++p)
      needed = gallery_level_weight(i, sigma[p], levels) > 0;
    if (!needed)
      continue;
    const float *level = work.data();
    if (i > 0) {
      // The blur works in place, so each level starts again from the unblurred copy instead of
      // adding to the previous blur.
      blurred = work;
      gaussian_blur_plane(blurred, source.width(), source.height(), c, levels[i]);
      level = blurred.data();
    }
    for (std::size_t p = 0; p < pixels; ++p) {
      const float w = gallery_level_weight(i, sigma[p], levels);
      if (!(w > 0))
        continue;
      const auto x = target.x0 + static_cast<std::int32_t>(p % tw);
      const auto y = target.y0 + static_cast<std::int32_t>(p / tw);
      const float *src = level + source.index(x, y);
      for (std::size_t k = 0; k < c; ++k)
        out[p * c + k] += w * src[k];
    }
  }
  // The mix is made on colour weighted by alpha and divided back here; where the mixed alpha is at
  // most 1e-7 the colour becomes 0 instead of a huge quotient.
  if (alpha && c > 1)
    for (std::size_t p = 0; p < pixels; ++p) {
      float *px = out.data() + p * c;
      const float a = px[c - 1];
      for (std::size_t k = 0; k + 1 < c; ++k)
        px[k] = a > 1e-7f ? px[k] / a : 0.0f;
    }
  return out;
}

bool nothing_to_do(const FloatImage &source, const geom::IntRect &target) noexcept {
  return target.empty() || source.channels == 0;
}

} // namespace

// A tent around level i: 1 at l[i], falling linearly to 0 at its two neighbours. For s from 0 to
// l[6] the weights of all levels add up to 1, and above l[6] the last level takes everything. A
// negative or NaN s gets 0 from each level, which would leave the pixel blank.
float gallery_level_weight(int i, float s, const float (&l)[7]) noexcept {
  if (i > 0 && l[i - 1] <= s && s <= l[i])
    return (s - l[i - 1]) / std::max(l[i] - l[i - 1], 1e-6f);
  if (i < 6 && l[i] <= s && s <= l[i + 1])
    return (l[i + 1] - s) / std::max(l[i + 1] - l[i], 1e-6f);
  if (i == 6 && s >= l[6])
    return 1.0f;
  return 0.0f;
}

std::vector<float> tilt_shift_blur(const FloatImage &source, const geom::IntRect &target,
                                   const FilterContext &context, const kinds::TiltShift &p) {
  if (nothing_to_do(source, target))
    return {};
  const float sigma_max = sigma_of(p.blur);
  if (!(sigma_max >= 0.3f))
    return float_image_crop(source, target);
  const Position centre = place(context.bounds, p.centerX, p.centerY);
  const float theta = p.angle * kDegrees;
  // A negative focus counts as 0, and the 0.001 minimum keeps the transition from having zero
  // width.
  const float focus = std::max(p.focus, 0.0f);
  const FocusLine line{centre.x,
                       centre.y,
                       std::sin(theta),
                       std::cos(theta),
                       shorter_side(context.bounds),
                       sigma_max,
                       focus,
                       focus + std::max(p.transition, 0.001f)};
  const std::size_t pixels = static_cast<std::size_t>(target.width()) * target.height();
  const std::vector<float> sigma = tilt_shift_radius_map(target, 0, pixels, line, sigma_max);
  return render_levels(source, target, context.has_alpha, sigma, sigma_max);
}

std::vector<float> iris_blur(const FloatImage &source, const geom::IntRect &target,
                             const FilterContext &context, std::span<const kinds::IrisPin> pins) {
  if (nothing_to_do(source, target))
    return {};
  float sigma_max = 0;
  std::vector<IrisShape> shapes;
  for (const kinds::IrisPin &pin : pins) {
    // With sigma_max as the first argument, std::max ignores a NaN from a pin. The common maximum
    // sets the level range for all irises.
    sigma_max = std::max(sigma_max, sigma_of(pin.blur));
    shapes.push_back(prepare_iris(
        {pin.x, pin.y, pin.radiusX, pin.radiusY, pin.angle, pin.roundness, pin.feather, pin.blur},
        context.bounds));
  }
  if (!(sigma_max >= 0.3f))
    return float_image_crop(source, target);
  const std::size_t pixels = static_cast<std::size_t>(target.width()) * target.height();
  const std::vector<float> sigma =
      iris_radius_map(target, 0, pixels, Irises{std::move(shapes)}, sigma_max);
  return render_levels(source, target, context.has_alpha, sigma, sigma_max);
}

// Sigma is an average over the pins weighted by 1 / (d^2 + 1), d being the distance in pixels. A
// pixel 3 from a pin of sigma 30 and 7 from one of sigma 0 has weights 0.1 and 0.02, giving 3 /
// 0.12 = 25. The + 1 keeps the weight finite on the pin itself.
std::vector<float> field_blur(const FloatImage &source, const geom::IntRect &target,
                              const FilterContext &context, std::span<const kinds::FieldPin> pins) {
  if (nothing_to_do(source, target))
    return {};
  float sigma_max = 0;
  for (const kinds::FieldPin &pin : pins)
    sigma_max = std::max(sigma_max, sigma_of(pin.blur));
  if (pins.empty() || !(sigma_max >= 0.3f))
    return float_image_crop(source, target);
  std::vector<float> sigma;
  sigma.reserve(static_cast<std::size_t>(target.width()) * target.height());
  for (std::int32_t y = target.y0; y < target.y1; ++y)
    for (std::int32_t x = target.x0; x < target.x1; ++x) {
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      float sum_w = 0, sum = 0;
      for (const kinds::FieldPin &pin : pins) {
        const Position at = place(context.bounds, pin.x, pin.y);
        const float dx = px - at.x, dy = py - at.y;
        const float w = 1.0f / (dx * dx + dy * dy + 1.0f);
        sum_w += w;
        sum += w * sigma_of(pin.blur);
      }
      const float s = sum / sum_w;
      // s == s is false only for NaN, which becomes 0 so that the pixel still receives the sharp
      // level.
      sigma.push_back(s == s ? std::clamp(s, 0.0f, sigma_max) : 0.0f);
    }
  return render_levels(source, target, context.has_alpha, sigma, sigma_max);
}

} // namespace algo
