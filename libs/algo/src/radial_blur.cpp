/*
 * Blurs along arcs around a centre (spin) or along lines towards it (zoom) by averaging samples on
 * each pixel's path. There are two routes. radial_blur_plan tabulates the sines, cosines or scales
 * for each possible step count, and render_tile then draws tiles from that table. radial_blur
 * computes the path of each pixel directly and needs no table. Both share the centre, step count,
 * sampling and averaging helpers, so a change there affects both.
 */
#include "algo/radial_blur.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

namespace algo {
namespace {

// Radians per degree.
constexpr float kDegree = 0.017453292f;

// The upper limit on steps per pixel; a higher limit samples long paths more densely at a higher
// cost.
float step_cap(RadialBlurQuality q) noexcept {
  return q == RadialBlurQuality::Draft ? 64.0f : q == RadialBlurQuality::Best ? 4096.0f : 256.0f;
}

struct Centre {
  float x, y;
};

// The centre is given as a fraction of the rectangle: x from 100 to 300 with center_x 0.5 gives
// 200. The side is taken in 64 bits to avoid overflow, and an inverted rectangle counts as having
// no extent.
Centre centre_of(const geom::IntRect &r, const RadialBlurParams &p) noexcept {
  const auto side = [](std::int32_t a, std::int32_t b) {
    const std::int64_t d = std::int64_t{b} - a;
    return d > 0 ? static_cast<float>(d) : 0.0f;
  };
  return {static_cast<float>(r.x0) + p.center_x * side(r.x0, r.x1),
          static_cast<float>(r.y0) + p.center_y * side(r.y0, r.y1)};
}

// For zoom this is the share of the distance to the centre that the path covers, at most 0.5 for
// an amount of 100. For spin it is the full arc in radians, so 100 gives about 1.745.
float factor_of(const RadialBlurParams &p) noexcept {
  const float amount = std::clamp(p.amount, 0.0f, 100.0f);
  return p.method == RadialBlurMethod::Zoom ? amount / 200.0f : amount * kDegree;
}

// Distance times factor is the length of the path in pixels, so steps are about one pixel apart
// until the cap applies. A spin of 10 at distance 100 gives 17.45, hence 18 steps. NaN and short
// paths give 1, so callers can divide by the count.
std::uint64_t steps_for(float dist, float factor, float cap) noexcept {
  const float v = std::ceil(dist * factor);
  if (!(v == v))
    return 1;
  return static_cast<std::uint64_t>(std::min(cap, std::max(1.0f, v)));
}

// Channel count fixed at compile time (0: the image's own count, at most kMax).
constexpr std::size_t kMaxChannels = 64;

// Adds one bilinear sample (pixel centres at +0.5, zero outside) of the source into acc: plain,
// or as colour x alpha and alpha with the alpha weighting.
template <std::size_t C>
void add_sample(const FloatImage &src, float px, float py, bool alpha, std::size_t c,
                float *acc) noexcept {
  // A position that is not finite cannot be cast to an integer. It adds nothing, though
  // finish_pixel still counts it in the average.
  if (!std::isfinite(px) || !std::isfinite(py))
    return;
  const std::size_t n = C ? C : c;
  const float fx = px - 0.5f, fy = py - 0.5f;
  const float flx = std::floor(fx), fly = std::floor(fy);
  const float tx = fx - flx, ty = fy - fly;
  const auto ix = static_cast<std::int64_t>(flx), iy = static_cast<std::int64_t>(fly);
  // The weights follow the order of ox and oy: top left, top right, bottom left, bottom right.
  const float w[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
  const std::int64_t ox[4] = {0, 1, 0, 1}, oy[4] = {0, 0, 1, 1};
  std::array<float, C ? C : kMaxChannels> s{};
  float alpha_sum = 0;
  // A lone channel has no colour to weight, so it is summed plainly even when it is alpha.
  const bool weighted = alpha && n > 1;
  for (int t = 0; t < 4; ++t) {
    // At an exact pixel centre tx and ty are 0, so one neighbour is read and the other three are
    // skipped.
    if (!(w[t] > 0))
      continue;
    const std::int64_t x = ix + ox[t], y = iy + oy[t];
    if (x < src.rect.x0 || x >= src.rect.x1 || y < src.rect.y0 || y >= src.rect.y1)
      continue;
    const float *p =
        src.data.data() + src.index(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    if (weighted) {
      const float wa = w[t] * p[n - 1];
      for (std::size_t k = 0; k + 1 < n; ++k)
        s[k] += wa * p[k];
      alpha_sum += wa;
    } else {
      for (std::size_t k = 0; k < n; ++k)
        s[k] += w[t] * p[k];
    }
  }
  if (!weighted) {
    for (std::size_t k = 0; k < n; ++k)
      acc[k] += s[k];
    return;
  }
  // The sample's alpha-weighted colour times its alpha is the weighted sum itself.
  if (alpha_sum > 0)
    for (std::size_t k = 0; k + 1 < n; ++k)
      acc[k] += s[k];
  acc[n - 1] += alpha_sum;
}

template <std::size_t C>
void finish_pixel(const float *acc, std::uint64_t steps, bool alpha, std::size_t c,
                  float *out) noexcept {
  const std::size_t n = C ? C : c;
  // A path of n steps has n + 1 samples, because both ends are included.
  const float inv = 1.0f / static_cast<float>(steps + 1);
  if (!alpha || n == 1) {
    for (std::size_t k = 0; k < n; ++k)
      out[k] = acc[k] * inv;
    return;
  }
  // Averages alpha first, then divides it out of the averaged premultiplied colour. Where alpha is
  // at most 1e-7 the colour becomes zero, as the quotient would be mostly noise.
  const float a = acc[n - 1] * inv;
  for (std::size_t k = 0; k + 1 < n; ++k)
    out[k] = a > 1e-7f ? acc[k] * inv / a : 0.0f;
  out[n - 1] = a;
}

// Draws one tile from the plan's table. It returns false on cancellation or when the table is too
// short, and out may then be partly written.
template <std::size_t C>
bool render_rows(const RadialBlurPlan &plan, const FloatImage &src, const geom::IntRect &tile,
                 bool alpha, const base::CancelCheck &cancel, std::span<float> out) {
  const std::size_t c = src.channels;
  const auto w = static_cast<std::size_t>(tile.width());
  std::array<float, C ? C : kMaxChannels> acc{};
  for (std::int32_t y = tile.y0; y < tile.y1; ++y) {
    // Polling every eighth row keeps the check cheap while still reacting within a tile.
    if ((y - tile.y0) % 8 == 0 && base::cancelled(cancel))
      return false;
    for (std::int32_t x = tile.x0; x < tile.x1; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - plan.cx;
      const float dy = static_cast<float>(y) + 0.5f - plan.cy;
      const float dist = std::sqrt(dx * dx + dy * dy);
      // The plan's own maximum is the cap here, so a pixel farther out than the planned target
      // still selects a step count the table holds.
      const std::uint64_t n = steps_for(dist, plan.factor, static_cast<float>(plan.max_steps));
      // Step count j occupies j + 1 entries, starting with j = 1, so the run for n begins after
      // the sum of the shorter ones. That is 0 for n = 1, 2 for n = 2 and 5 for n = 3.
      const std::uint64_t start = (n + 2) * (n - 1) / 2;
      if (start + n + 1 > plan.table.size())
        return false;
      std::fill(acc.begin(), acc.end(), 0.0f);
      for (std::uint64_t k = 0; k <= n; ++k) {
        const RadialBlurPlan::Pair &p = plan.table[start + k];
        // For zoom, b scales the offset from the centre and a is unused. For spin, a is the sine
        // and b the cosine that rotate the offset.
        const float sx = plan.zoom ? plan.cx + dx * p.b : plan.cx + dx * p.b - dy * p.a;
        const float sy = plan.zoom ? plan.cy + dy * p.b : plan.cy + dy * p.b + dx * p.a;
        add_sample<C>(src, sx, sy, alpha, c, acc.data());
      }
      finish_pixel<C>(acc.data(), n, alpha, c,
                      out.data() + (static_cast<std::size_t>(y - tile.y0) * w +
                                    static_cast<std::size_t>(x - tile.x0)) *
                                       c);
    }
  }
  return true;
}

} // namespace

// Method 1 means zoom and other values mean spin; quality values other than 0 and 2 count as Good.
RadialBlurParams radial_params(const kinds::RadialBlur &k) noexcept {
  return {k.amount, k.method == 1 ? RadialBlurMethod::Zoom : RadialBlurMethod::Spin,
          k.quality == 0   ? RadialBlurQuality::Draft
          : k.quality == 2 ? RadialBlurQuality::Best
                           : RadialBlurQuality::Good,
          k.centerX, k.centerY};
}

bool RadialBlurPlan::render_tile(const FloatImage &source, const geom::IntRect &tile, bool alpha,
                                 const base::CancelCheck &cancel, std::span<float> out) const {
  const std::size_t c = source.channels;
  // The rows write to out without bounds checks, so its size must match the tile exactly. The
  // channel limit protects the fixed accumulators used in the default case.
  if (c == 0 || c > kMaxChannels ||
      out.size() != static_cast<std::size_t>(tile.width()) * tile.height() * c)
    return false;
  // Counts from 1 to 5 get loops whose length the compiler knows; larger ones use the run-time
  // count.
  switch (c) {
  case 1:
    return render_rows<1>(*this, source, tile, alpha, cancel, out);
  case 2:
    return render_rows<2>(*this, source, tile, alpha, cancel, out);
  case 3:
    return render_rows<3>(*this, source, tile, alpha, cancel, out);
  case 4:
    return render_rows<4>(*this, source, tile, alpha, cancel, out);
  case 5:
    return render_rows<5>(*this, source, tile, alpha, cancel, out);
  default:
    return render_rows<0>(*this, source, tile, alpha, cancel, out);
  }
}

// Builds the table for a target. The centre comes from reference, not from target, so different
// targets over one reference blur around the same point. Parameters that are not finite,
// cancellation or lack of memory give no plan.
std::optional<RadialBlurPlan> radial_blur_plan(const geom::IntRect &reference,
                                               const RadialBlurParams &params,
                                               const geom::IntRect &target,
                                               const base::CancelCheck &cancel) {
  if (!std::isfinite(params.amount) || !std::isfinite(params.center_x) ||
      !std::isfinite(params.center_y) || base::cancelled(cancel))
    return std::nullopt;
  const Centre centre = centre_of(reference, params);
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y))
    return std::nullopt;
  RadialBlurPlan plan;
  plan.cx = centre.x;
  plan.cy = centre.y;
  plan.factor = factor_of(params);
  plan.zoom = params.method == RadialBlurMethod::Zoom;
  float far = 0;
  // The distance to the centre is largest at a corner of the target, so four corner pixel centres
  // are enough to bound the steps of its pixels.
  for (const float x : {static_cast<float>(target.x0) + 0.5f, static_cast<float>(target.x1) - 0.5f})
    for (const float y :
         {static_cast<float>(target.y0) + 0.5f, static_cast<float>(target.y1) - 0.5f}) {
      const float dx = x - centre.x, dy = y - centre.y;
      far = std::max(far, std::sqrt(dx * dx + dy * dy));
    }
  plan.max_steps = steps_for(far, plan.factor, step_cap(params.quality));
  const std::uint64_t m = plan.max_steps;
  try {
    // The runs of 2, 3, up to m + 1 entries add up to m(m + 3) / 2, for example 5 for m = 2.
    // Reserving the total here means the loops below do not reallocate, so running out of memory
    // shows up inside this try block.
    plan.table.reserve(m * (m + 3) / 2);
  } catch (const std::bad_alloc &) {
    return std::nullopt; // the tiles then take the arm
  }
  // The runs must be stored in rising order of j, because render_rows computes its start offset
  // from that layout.
  for (std::uint64_t j = 1; j <= m; ++j) {
    if (base::cancelled(cancel))
      return std::nullopt;
    for (std::uint64_t k = 0; k <= j; ++k) {
      const float t = static_cast<float>(k) / static_cast<float>(j);
      if (plan.zoom) {
        // The scale falls from 1 at the pixel itself to 1 - factor. The arithmetic mirrors the
        // zoom branch of radial_blur, so the two routes should change together.
        plan.table.push_back(
            {0.0f, 1.0f - static_cast<float>(k) * plan.factor / static_cast<float>(j)});
      } else {
        // The angle runs from -factor / 2 to +factor / 2, which centres the arc on the pixel.
        const float theta = (t - 0.5f) * plan.factor;
        plan.table.push_back({std::sin(theta), std::cos(theta)});
      }
    }
  }
  return plan;
}

// Computes the paths without a table and returns interleaved samples for rect. An empty rect or an
// unsupported channel count returns an empty vector.
std::vector<float> radial_blur(const FloatImage &source, const geom::IntRect &rect,
                               const FilterContext &context, const RadialBlurParams &params) {
  const std::size_t c = source.channels;
  if (rect.empty() || c == 0 || c > kMaxChannels)
    return {};
  const auto w = static_cast<std::size_t>(rect.width());
  std::vector<float> out(w * static_cast<std::size_t>(rect.height()) * c, 0.0f);
  // Taken from the context's bounds, so the centre does not move when a smaller rect is requested.
  const Centre centre = centre_of(context.bounds, params);
  const float factor = factor_of(params);
  const bool zoom = params.method == RadialBlurMethod::Zoom;
  const float cap = step_cap(params.quality);
  const bool alpha = context.has_alpha;
  (void)base::parallel_bands(rect.y0, rect.y1, 1, [&](std::int64_t y0, std::int64_t y1) {
    // Scratch buffers belong to one band, so threads share nothing but the output, where each band
    // writes its own rows. Clearing the points for each pixel keeps their storage for reuse.
    std::vector<std::array<float, 2>> points;
    std::vector<float> acc(c);
    for (std::int64_t y = y0; y < y1; ++y)
      for (std::int32_t x = rect.x0; x < rect.x1; ++x) {
        const float dx = static_cast<float>(x) + 0.5f - centre.x;
        const float dy = static_cast<float>(y) + 0.5f - centre.y;
        const std::uint64_t n = steps_for(std::sqrt(dx * dx + dy * dy), factor, cap);
        points.clear();
        for (std::uint64_t k = 0; k <= n; ++k) {
          if (zoom) {
            const float s = 1.0f - static_cast<float>(k) * factor / static_cast<float>(n);
            points.push_back({centre.x + dx * s, centre.y + dy * s});
          } else {
            const float theta = (static_cast<float>(k) / static_cast<float>(n) - 0.5f) * factor;
            const float sn = std::sin(theta), cs = std::cos(theta);
            points.push_back({centre.x + dx * cs - dy * sn, centre.y + dy * cs + dx * sn});
          }
        }
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (const auto &p : points)
          add_sample<0>(source, p[0], p[1], alpha, c, acc.data());
        finish_pixel<0>(acc.data(), n, alpha, c,
                        out.data() + ((static_cast<std::size_t>(y - rect.y0)) * w +
                                      static_cast<std::size_t>(x - rect.x0)) *
                                         c);
      }
  });
  return out;
}

} // namespace algo
