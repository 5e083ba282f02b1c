/*
 * Blurs pixels along a curve through them: an arc of an ellipse in spin_blur, a straight streak
 * that follows nearby drawn paths in path_blur. Both start from a crop of the source, convert
 * their geometry to pixel units once, and then average 2 to 64 bilinear samples per blurred pixel,
 * closing with finish_mean. Sampling is confined to the overlap of the source and the context's
 * bounds. Pixels that no pin or streak affects keep their cropped value, and a source with no
 * channels or more than eight gives an empty vector.
 */
#include "algo/blur_gallery.hpp"

#include "algo/blur_gallery_maps.hpp"
#include "algo/image_sampling.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace algo {
namespace {

constexpr float kDegrees = 0.017453292f;
// Size of the fixed sample sums; both entry points turn away sources with more channels before
// these arrays are used.
constexpr std::size_t kMaxChannels = 8;

float shorter_side(const geom::IntRect &r) noexcept {
  const float m = std::min(static_cast<float>(r.width()), static_cast<float>(r.height()));
  return !r.empty() && m > 1 ? m : 1.0f;
}

std::array<float, 2> place(const geom::IntRect &r, float fx, float fy) noexcept {
  const float w = r.empty() ? 0.0f : static_cast<float>(r.width());
  const float h = r.empty() ? 0.0f : static_cast<float>(r.height());
  return {static_cast<float>(r.x0) + fx * w, static_cast<float>(r.y0) + fy * h};
}

// Rectangles that do not meet give reversed corners, so callers must check empty() before using
// the result.
geom::IntRect overlap(const geom::IntRect &a, const geom::IntRect &b) noexcept {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// sum / n, colour divided by the summed alpha (0 where it is at most 1e-7).
void finish_mean(float *sum, std::size_t c, bool alpha, std::size_t n) noexcept {
  // Alpha is divided by n along with the colours, so the threshold below applies to the mean
  // alpha, not to the sum.
  for (std::size_t k = 0; k < c; ++k)
    sum[k] /= static_cast<float>(n);
  if (!alpha || c < 2)
    return;
  const float a = sum[c - 1];
  for (std::size_t k = 0; k + 1 < c; ++k)
    sum[k] = a > 1e-7f ? sum[k] / a : 0.0f;
}

// Centre and radii in pixels, arc in radians; reach is the longer radius, used to estimate how far
// a sample travels.
struct SpinShape {
  float cx, cy, rx, ry, sin_t, cos_t, arc, reach;
};

SpinShape spin_shape(const kinds::SpinPin &p, const geom::IntRect &r) noexcept {
  const float theta = std::isfinite(p.angle) ? p.angle * kDegrees : 0.0f;
  const float s = shorter_side(r);
  const auto c = place(r, p.x, p.y);
  return {c[0],
          c[1],
          std::max(p.radiusX, 0.001f) * s,
          std::max(p.radiusY, 0.001f) * s,
          std::sin(theta),
          std::cos(theta),
          std::clamp(p.blurAngle, 0.0f, 360.0f) * kDegrees,
          std::max(p.radiusX, p.radiusY) * s};
}

// Borrows the source and the shapes, so both must outlive it. When tables is empty, spin_pixel
// computes each sine and cosine itself.
struct SpinRun {
  const FloatImage &source;
  geom::IntRect bounds;
  bool alpha;
  std::span<const SpinShape> shapes;
  std::optional<std::vector<SpinAngleTable>> tables;
};

// The first pin holding the pixel spins it along its ellipse; the outer 15 % fade back.
void spin_pixel(const SpinRun &run, float hx, float hy, std::span<float> px) {
  const std::size_t c = px.size();
  for (std::size_t pi = 0; pi < run.shapes.size(); ++pi) {
    const SpinShape &s = run.shapes[pi];
    const float dx = hx - s.cx, dy = hy - s.cy;
    // The offset is turned into the ellipse's own axes and divided by the radii, so the ellipse
    // becomes a unit circle and rho is 1 on its rim.
    const float u = (dx * s.cos_t + dy * s.sin_t) / s.rx;
    const float v = (dy * s.cos_t - dx * s.sin_t) / s.ry;
    float rho = std::sqrt(u * u + v * v);
    // NaN is turned into infinity so that the test below treats the pixel as outside this pin.
    if (!std::isfinite(rho))
      rho = std::numeric_limits<float>::infinity();
    if (rho >= 1)
      continue;
    // About one sample per two pixels of arc at the longer radius. With reach 100, rho 0.5 and an
    // arc of 60 degrees (1.047 radians), 50 x 1.047 x 0.5 = 26.2, so 27 samples are taken.
    const float k_len = std::max(0.0f, s.reach * rho);
    const float want = std::ceil(k_len * s.arc * 0.5f);
    const std::size_t n =
        std::isfinite(k_len) && std::isfinite(s.arc)
            ? static_cast<std::size_t>(std::clamp(want == want ? want : 2.0f, 2.0f, 64.0f))
            : 2;
    std::array<float, kMaxChannels> sum{};
    for (std::size_t m = 0; m < n; ++m) {
      float sn = 0, cs = 1;
      if (run.tables) {
        // Rows for 2, 3, 4... samples are packed one after another, so the row for n starts at 2 +
        // 3 + ... + (n - 1) = n(n - 1)/2 - 1: index 0 for n = 2 and 5 for n = 4.
        const auto &pair = (*run.tables)[pi][n * (n - 1) / 2 - 1 + m];
        sn = pair[0];
        cs = pair[1];
      } else {
        // Angles run evenly from -arc/2 to +arc/2, centred on the pixel; the minimum of two
        // samples keeps n - 1 above zero.
        const float phi = (static_cast<float>(m) / static_cast<float>(n - 1) - 0.5f) * s.arc;
        sn = std::sin(phi);
        cs = std::cos(phi);
      }
      // Rotating on the unit circle before scaling by the radii keeps the samples on the pixel's
      // own ellipse; turning the pixel offset directly would trace a circle.
      const float uu = (u * cs - v * sn) * s.rx, vv = (v * cs + u * sn) * s.ry;
      sample_bilinear_clamped(run.source, s.cx + uu * s.cos_t - vv * s.sin_t,
                              s.cy + uu * s.sin_t + vv * s.cos_t, run.bounds, run.alpha,
                              {sum.data(), c});
    }
    finish_mean(sum.data(), c, run.alpha, n);
    // A smoothstep fade: up to rho 0.85 the blur applies fully, at 0.925 t is 0.5 and half of it
    // remains, and at the rim none does.
    const float t = std::clamp((rho - 0.85f) / 0.15f, 0.0f, 1.0f);
    const float keep = 1.0f - t * t * (3.0f - 2.0f * t);
    for (std::size_t k = 0; k < c; ++k)
      px[k] += (sum[k] - px[k]) * keep;
    // Later pins are not consulted, so where pins overlap their order decides which one applies.
    return;
  }
}

struct PathSegment {
  float sx, sy, ex, ey, t0, t1, taper, speed;
};

// Flattens the paths into one list of segments, each carrying its share of the path's length:
// pieces of 30 and 10 pixels get 0 to 0.75 and 0.75 to 1. Paths with fewer than two points are
// skipped, and a negative speed acts like a positive one.
std::vector<PathSegment> path_segments(std::span<const kinds::BlurPath> paths,
                                       const geom::IntRect &r) {
  std::vector<PathSegment> segments;
  for (const kinds::BlurPath &path : paths) {
    if (path.points.size() < 2)
      continue;
    std::vector<std::array<float, 2>> pts;
    for (const kinds::PathPoint &p : path.points)
      pts.push_back(place(r, p.x, p.y));
    float total = 0;
    for (std::size_t i = 1; i < pts.size(); ++i)
      total += std::hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1]);
    // Keeps the division finite when all points of a path coincide.
    const float scale = std::max(total, 0.001f);
    const float taper = std::clamp(path.taper, 0.0f, 100.0f) / 100.0f;
    float before = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
      const float len = std::hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1]);
      segments.push_back({pts[i - 1][0], pts[i - 1][1], pts[i][0], pts[i][1], before / scale,
                          (before + len) / scale, taper, std::fabs(path.speed)});
      before += len;
    }
  }
  return segments;
}

struct Streak {
  float len = 0, dx = 0, dy = 0;
  bool blurs = false;
};

// Blends length and direction over all segments, weighted by 1 / (d^2 + 1) from the nearest point
// of each. The list must not be empty, or sum_w would be 0; path_blur returns before that case.
Streak streak_at(std::span<const PathSegment> segments, float hx, float hy) noexcept {
  float sum_w = 0, length = 0, gx = 0, gy = 0;
  for (const PathSegment &s : segments) {
    const float mx = s.ex - s.sx, my = s.ey - s.sy;
    const float n = std::max(mx * mx + my * my, 1e-6f);
    // Position of the nearest point along the segment, held to 0..1 so that pixels beyond an end
    // measure to that end.
    const float o = std::clamp(((hx - s.sx) * mx + (hy - s.sy) * my) / n, 0.0f, 1.0f);
    const float qx = hx - (s.sx + o * mx), qy = hy - (s.sy + o * my);
    const float w = 1.0f / (qx * qx + qy * qy + 1.0f);
    const float p = s.t0 + (s.t1 - s.t0) * o;
    sum_w += w;
    // Taper shortens the streak towards the path's end: speed 40, taper 0.5 and halfway along give
    // 40 x 0.75 = 30 pixels.
    length += (1.0f - s.taper * p) * s.speed * w;
    const float root = std::sqrt(n);
    gx += w * mx / root;
    gy += w * my / root;
  }
  const float len = length / sum_w;
  const float g = std::hypot(gx, gy);
  // Opposite directions of equal weight cancel to a near-zero vector that has no usable direction,
  // so such a pixel is left alone, as is one with a NaN or a streak under half a pixel.
  if (!(len >= 0.5f) || !(g >= 1e-6f))
    return {};
  return {len, gx / g, gy / g, true};
}

} // namespace

std::vector<float> spin_blur(const FloatImage &source, const geom::IntRect &target,
                             const FilterContext &context, std::span<const kinds::SpinPin> pins) {
  const std::size_t c = source.channels;
  if (target.empty() || c == 0 || c > kMaxChannels)
    return {};
  std::vector<float> out = float_image_crop(source, target);
  const geom::IntRect bounds = overlap(source.rect, context.bounds);
  if (bounds.empty() || pins.empty())
    return out;
  std::vector<SpinShape> shapes;
  std::vector<float> arcs;
  for (const kinds::SpinPin &p : pins) {
    shapes.push_back(spin_shape(p, context.bounds));
    // Kept in pin order, because spin_pixel uses the same index for shapes and tables.
    arcs.push_back(p.blurAngle);
  }
  const SpinRun run{source, bounds, context.has_alpha, shapes, spin_angle_tables(arcs)};
  float *px = out.data();
  // px advances through the crop in step with the loops, while samples are read from the source,
  // so already blurred pixels do not feed into later ones.
  for (std::int32_t y = target.y0; y < target.y1; ++y)
    for (std::int32_t x = target.x0; x < target.x1; ++x, px += c)
      spin_pixel(run, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, {px, c});
  return out;
}

std::vector<float> path_blur(const FloatImage &source, const geom::IntRect &target,
                             const FilterContext &context, std::span<const kinds::BlurPath> paths) {
  const std::size_t c = source.channels;
  if (target.empty() || c == 0 || c > kMaxChannels)
    return {};
  std::vector<float> out = float_image_crop(source, target);
  const geom::IntRect bounds = overlap(source.rect, context.bounds);
  const std::vector<PathSegment> segments = path_segments(paths, context.bounds);
  if (bounds.empty() || segments.empty())
    return out;
  const bool alpha = context.has_alpha;
  std::array<float, kMaxChannels> sum{};
  const auto tw = static_cast<std::size_t>(target.width());
  for (std::int32_t y = target.y0; y < target.y1; ++y)
    for (std::int32_t x = target.x0; x < target.x1; ++x) {
      const float hx = static_cast<float>(x) + 0.5f, hy = static_cast<float>(y) + 0.5f;
      const Streak st = streak_at(segments, hx, hy);
      if (!st.blurs)
        continue;
      // Samples lie at most 1.5 pixels apart until the cap: a streak of 30 takes 21. Beyond 94.5
      // pixels the limit of 64 spreads them wider.
      const auto n =
          static_cast<std::size_t>(std::clamp(std::ceil(st.len / 1.5f) + 1.0f, 2.0f, 64.0f));
      // The sum is shared by all pixels and must be cleared each time.
      std::fill(sum.begin(), sum.end(), 0.0f);
      for (std::size_t i = 0; i < n; ++i) {
        const float k = (static_cast<float>(i) / static_cast<float>(n - 1) - 0.5f) * st.len;
        sample_bilinear_clamped(source, hx + k * st.dx, hy + k * st.dy, bounds, alpha,
                                {sum.data(), c});
      }
      finish_mean(sum.data(), c, alpha, n);
      // The mean replaces the pixel outright, without the fade that spin_pixel applies near a rim.
      std::copy(sum.begin(), sum.begin() + static_cast<std::ptrdiff_t>(c),
                out.begin() +
                    static_cast<std::ptrdiff_t>((static_cast<std::size_t>(y - target.y0) * tw +
                                                 static_cast<std::size_t>(x - target.x0)) *
                                                c));
    }
  return out;
}

} // namespace algo
