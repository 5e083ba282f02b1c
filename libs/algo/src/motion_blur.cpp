/*
 * Blurs an image along a straight line by summing weighted copies of it. The line is first turned
 * into a list of whole-pixel taps, which the blur adds up row by row over a padded, premultiplied
 * crop, undoing the premultiplication at the end. The same tap list is also given out on its own
 * for a limited range of distances.
 */
#include "algo/motion_blur.hpp"

#include "algo/fxutil.hpp"
#include "algo/image_sampling.hpp"

#include <cmath>
#include <limits>
#include <map>

namespace algo {
namespace {

// Places n + 1 evenly spaced samples on a line centred on the origin and splits each one over its
// four neighbouring pixels by bilinear weights. With angle 0 and distance 3 the samples fall at
// about -1.5, -0.5, 0.5 and 1.5, giving taps at -2 to 2 with weights of about 0.125, 0.25, 0.25,
// 0.25 and 0.125. Each sample contributes 1 / (n + 1), so the weights add up to about 1.
std::vector<MotionTap> build_kernel(float angle, float distance) {
  const float length = std::fabs(distance);
  const float up = std::ceil(length);
  const std::int32_t n = !(up == up)           ? 0
                         : up >= 2147483647.0f ? std::numeric_limits<std::int32_t>::max()
                                               : static_cast<std::int32_t>(up);
  const float theta = angle * 0.017453292f;
  const float cx = std::cos(theta) * length;
  const float cy = -std::sin(theta) * length;
  std::vector<MotionTap> taps;
  std::map<std::pair<std::int32_t, std::int32_t>, std::size_t> where;
  const float share = 1.0f / static_cast<float>(n + 1);
  for (std::int64_t i = 0; i <= n; ++i) {
    const float t = n == 0 ? -0.5f : static_cast<float>(i) / static_cast<float>(n) - 0.5f;
    const float x = cx * t, y = cy * t;
    const float fx = std::floor(x), fy = std::floor(y);
    const float u = x - fx, v = y - fy;
    const auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
    const MotionTap candidates[] = {{ix, iy, (1 - u) * (1 - v)},
                                    {ix + 1, iy, u * (1 - v)},
                                    {ix, iy + 1, (1 - u) * v},
                                    {ix + 1, iy + 1, u * v}};
    for (const MotionTap &c : candidates) {
      // Dropping zero weights keeps a horizontal line from gaining taps in the next row, which
      // would cost time and widen the reach.
      if (!(c.weight > 0))
        continue;
      // Neighbouring samples often hit the same pixel. The map finds the tap already made for an
      // offset, so the list holds each offset once, in order of first use.
      const auto [it, fresh] = where.try_emplace({c.dx, c.dy}, taps.size());
      if (fresh)
        taps.push_back({c.dx, c.dy, 0.0f});
      taps[it->second].weight += c.weight * share;
    }
  }
  return taps;
}

} // namespace

// Gives no kernel for a length outside 64 to 2000 or for a NaN, which fails the negated range
// test.
std::optional<std::vector<MotionTap>> motion_kernel(float angle, float distance) {
  const float length = std::fabs(distance);
  if (!std::isfinite(angle) || !(length >= 64 && length <= 2000))
    return std::nullopt;
  return build_kernel(angle, distance);
}

std::vector<float> motion_blur(const FloatImage &source, const geom::IntRect &target, bool alpha,
                               float angle, float distance) {
  // Distances below half a pixel and values that are not finite return the unblurred crop.
  if (!(std::fabs(distance) >= 0.5f) || !std::isfinite(angle) || !std::isfinite(distance))
    return float_image_crop(source, target);
  const std::vector<MotionTap> taps = build_kernel(angle, distance);
  // The largest offset in either direction sets the margin, so reach + dx and reach + dy below are
  // never negative and the tap reads stay inside the padded crop.
  std::int32_t reach = 0;
  for (const MotionTap &t : taps)
    reach = std::max({reach, std::abs(t.dx), std::abs(t.dy)});
  const geom::IntRect window{target.x0 - reach, target.y0 - reach, target.x1 + reach,
                             target.y1 + reach};
  const std::size_t c = source.channels;
  std::vector<float> padded = float_image_crop(source, window);
  // The sum has to run on premultiplied colour and be divided by the blurred alpha afterwards, so
  // that nearly transparent pixels add little colour.
  premultiply_pixels(padded, c, alpha);
  const auto w = static_cast<std::size_t>(target.width());
  const auto h = static_cast<std::size_t>(target.height());
  const auto pw = static_cast<std::size_t>(window.width());
  std::vector<float> out(w * h * c, 0.0f);
  const std::size_t line = w * c;
  for (std::size_t y = 0; y < h; ++y) {
    float *dst = out.data() + y * line;
    for (const MotionTap &t : taps) {
      const float *src = padded.data() + ((y + static_cast<std::size_t>(reach + t.dy)) * pw +
                                          static_cast<std::size_t>(reach + t.dx)) *
                                             c;
      for (std::size_t i = 0; i < line; ++i)
        dst[i] += t.weight * src[i];
    }
  }
  if (alpha && c > 1)
    for (std::size_t p = 0; p + c <= out.size(); p += c)
      unpremultiply_pixel({out.data() + p, c}, true);
  return out;
}

} // namespace algo
