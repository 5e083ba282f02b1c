/*
 * Averages the pixels under a shaped kernel such as a circle, star or heart. shape_blur_kernel
 * tests a grid of offsets against the shape and stores the hits as horizontal spans with a total
 * count. shape_blur builds running sums along each source row, so that a span costs two lookups
 * however long it is, then divides by the count. shape_blur_arm joins the two steps for a numeric
 * shape code.
 */
#include "algo/shape_blur.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

namespace algo {
namespace {

// Corners in outline order, alternating between radius 1 and 0.42; in_star joins neighbouring
// entries, so the order must be kept.
constexpr std::array<std::array<float, 2>, 10> kStar{{{-4.371139e-8f, -1.0f},
                                                      {0.24686979f, -0.33978713f},
                                                      {0.95105654f, -0.309017f},
                                                      {0.39944375f, 0.12978713f},
                                                      {0.58778524f, 0.809017f},
                                                      {-1.8358783e-8f, 0.42f},
                                                      {-0.5877852f, 0.809017f},
                                                      {-0.39944375f, 0.12978704f},
                                                      {-0.95105654f, -0.30901697f},
                                                      {-0.24686988f, -0.33978707f}}};

// Even-odd rule: counts the edges crossed by a ray from the point towards larger x. prev starts at
// the last corner so that the outline is closed.
bool in_star(float x, float y) noexcept {
  bool inside = false;
  std::size_t prev = kStar.size() - 1;
  for (std::size_t i = 0; i < kStar.size(); prev = i++) {
    const float xi = kStar[i][0], yi = kStar[i][1];
    const float xp = kStar[prev][0], yp = kStar[prev][1];
    // Comparing both ends with the same strict test counts a shared corner once and skips
    // horizontal edges, which would divide by zero.
    if ((yi > y) != (yp > y) && x < (y - yi) * (xp - xi) / (yp - yi) + xi)
      inside = !inside;
  }
  return inside;
}

// Coordinates are offsets divided by the radius, with y growing downwards; the triangle's tip is
// therefore at y = -1, and its base at y = 0.75 spans -1..1.
bool inside(ShapeBlurShape shape, float x, float y) noexcept {
  const float rr = x * x + y * y;
  switch (shape) {
  case ShapeBlurShape::Circle:
    return rr <= 1;
  case ShapeBlurShape::Ring:
    return rr >= 0.36f && rr <= 1;
  case ShapeBlurShape::Square:
    return true;
  case ShapeBlurShape::Diamond:
    return std::fabs(x) + std::fabs(y) <= 1;
  case ShapeBlurShape::Triangle:
    return y <= 0.75f && std::fabs(x) <= (y + 1) / 1.75f;
  case ShapeBlurShape::Hexagon: {
    // Folds the angle into one 60-degree sector, then compares the distance with the flat edge
    // there: 1 at a corner, 0.866 at mid-edge. fmod keeps the sign, so negative angles are shifted
    // up.
    float a = std::fmod(std::atan2(y, x), 1.0471976f);
    if (a < 0)
      a += 1.0471976f;
    return std::sqrt(rr) <= 0.8660254f / std::cos(a - 0.5235988f);
  }
  case ShapeBlurShape::Star:
    return in_star(x, y);
  case ShapeBlurShape::Heart: {
    const float hx = 1.2f * x, hy = 0.15f - 1.2f * y;
    const float q = hx * hx + hy * hy - 1;
    return q * q * q - hx * hx * hy * hy * hy <= 0;
  }
  case ShapeBlurShape::Cross:
    return std::fabs(x) <= 0.3f || std::fabs(y) <= 0.3f;
  }
  return false;
}

} // namespace

// Takes Cross as the highest valid code; anything above it falls back to Circle.
ShapeBlurShape shape_from_code(std::uint8_t code) noexcept {
  return code <= static_cast<std::uint8_t>(ShapeBlurShape::Cross)
             ? static_cast<ShapeBlurShape>(code)
             : ShapeBlurShape::Circle;
}

ShapeKernel shape_blur_kernel(float radius, ShapeBlurShape shape) {
  // A radius that is not finite counts as 0 and so ends in the one-pixel kernel; the cap of 1000
  // limits the grid to 2001 by 2001 tests.
  radius = std::isfinite(radius) ? std::min(std::max(radius, 0.0f), 1000.0f) : 0.0f;
  const ShapeKernel single{{{0, 0, 0}}, 1};
  if (radius < 0.5f)
    return single;
  const auto r = static_cast<std::int32_t>(std::ceil(radius));
  ShapeKernel k{{}, 0};
  for (std::int32_t i = -r; i <= r; ++i) {
    std::int32_t open = 0;
    bool in_run = false;
    // The extra column r + 1 always counts as outside, which closes a run that reaches the edge of
    // the grid. A circle of radius 1 yields runs of 1, 3 and 1 pixels, so count is 5.
    for (std::int32_t j = -r; j <= r + 1; ++j) {
      const bool in =
          j <= r && inside(shape, static_cast<float>(j) / radius, static_cast<float>(i) / radius);
      if (in && !in_run) {
        open = j;
        in_run = true;
      } else if (!in && in_run) {
        k.spans.push_back({i, open, j - 1});
        k.count += j - open;
        in_run = false;
      }
    }
  }
  // A shape can miss every grid point: a ring of radius 0.5 tests only distances of 0 or at least
  // 2. The one-pixel kernel then avoids a division by zero.
  return k.spans.empty() ? single : k;
}

std::optional<std::vector<float>> shape_blur(const ShapeKernel &kernel, const FloatImage &source,
                                             const geom::IntRect &rect, bool alpha) {
  const std::size_t c = source.channels;
  // Eight channels is the size of the px buffer used below.
  if (c == 0 || c > 8 || rect.empty())
    return std::vector<float>{};
  const auto sw = static_cast<std::int64_t>(source.width());
  const auto sh = static_cast<std::int64_t>(source.height());
  constexpr std::uint64_t kLimit = 0x20000000;
  const auto out_count = static_cast<std::uint64_t>(rect.width() * rect.height()) * c;
  const auto prefix_count = static_cast<std::uint64_t>((sw + 1) * sh) * c;
  if (source.data.size() != source.width() * source.height() * c || out_count > kLimit ||
      prefix_count > kLimit)
    return std::nullopt;
  std::vector<double> prefix, acc;
  std::vector<float> out;
  // All buffers are obtained up front, so running out of memory is reported as nothing instead of
  // an exception.
  try {
    prefix.assign(prefix_count, 0.0);
    acc.assign(static_cast<std::size_t>(rect.width()) * c, 0.0);
    out.reserve(out_count);
  } catch (const std::bad_alloc &) {
    return std::nullopt;
  }
  const std::size_t stride = static_cast<std::size_t>(sw + 1) * c;
  for (std::int64_t y = 0; y < sh; ++y) {
    double *row = prefix.data() + static_cast<std::size_t>(y) * stride;
    for (std::int64_t x = 0; x < sw; ++x) {
      const float *px = source.data.data() + static_cast<std::size_t>(y * sw + x) * c;
      const float a = alpha ? px[c - 1] : 1.0f;
      for (std::size_t k = 0; k < c; ++k) {
        const double v = alpha && k + 1 < c ? double(px[k]) * a : px[k];
        // Entry x + 1 holds the sum of pixels 0..x and entry 0 stays zero, so any span is one
        // subtraction. Colours are summed times alpha, alpha itself plain.
        row[static_cast<std::size_t>(x + 1) * c + k] = row[static_cast<std::size_t>(x) * c + k] + v;
      }
    }
  }
  const std::int64_t w = rect.width();
  for (std::int64_t y = rect.y0; y < rect.y1; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0);
    for (const ShapeSpan &s : kernel.spans) {
      const std::int64_t sy = y - source.rect.y0 + s.dy;
      if (sy < 0 || sy >= sh)
        continue;
      const double *row = prefix.data() + static_cast<std::size_t>(sy) * stride;
      for (std::int64_t i = 0; i < w; ++i) {
        const std::int64_t x = rect.x0 + i - source.rect.x0;
        // Clamping makes pixels outside the source count as zero: with sw = 10, x = 1 and a span
        // of -3..3, lo is 0 and hi is 5, which sums pixels 0..4.
        const auto lo = static_cast<std::size_t>(std::clamp<std::int64_t>(x + s.x0, 0, sw));
        const auto hi = static_cast<std::size_t>(std::clamp<std::int64_t>(x + s.x1 + 1, 0, sw));
        for (std::size_t k = 0; k < c; ++k)
          acc[static_cast<std::size_t>(i) * c + k] += row[hi * c + k] - row[lo * c + k];
      }
    }
    for (std::int64_t i = 0; i < w; ++i) {
      float px[8];
      // The divisor is the full count even where the kernel overhangs the source, so results fade
      // towards the border. With alpha, the division below restores the colour and only alpha
      // fades.
      for (std::size_t k = 0; k < c; ++k)
        px[k] = static_cast<float>(acc[static_cast<std::size_t>(i) * c + k] / kernel.count);
      if (alpha && c > 1) {
        const float a = px[c - 1];
        for (std::size_t k = 0; k + 1 < c; ++k)
          px[k] = a > 1e-7f ? px[k] / a : 0.0f;
      }
      out.insert(out.end(), px, px + c);
    }
  }
  return out;
}

std::vector<float> shape_blur_arm(const FloatImage &source, const geom::IntRect &rect, bool alpha,
                                  float radius, std::uint8_t shape) {
  const ShapeKernel kernel = shape_blur_kernel(radius, shape_from_code(shape));
  auto out = shape_blur(kernel, source, rect, alpha);
  // Failure and an empty rectangle both come back as an empty vector, so the caller cannot tell
  // them apart.
  return out ? std::move(*out) : std::vector<float>{};
}

} // namespace algo
