/*
 * Computes which pixels a dab can touch and fills a row-major mask with its coverage times its
 * flow. stamp_dab has shape_for work out centre, rotation, falloff and method once per dab, then
 * takes either a row-by-row shortcut for plain round dabs or a general loop that evaluates
 * shape_value at each pixel centre. Canvas noise and wet edges are applied only in the general
 * loop. dab_bounds works from the same parameters without building a shape, so a change to the
 * reach of a falloff has to be made in soft_reach as well as in falloff_for.
 */
#include "paint/dab_stamp.hpp"

#include "paint/splitmix.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace paint {
namespace {

// Both values are fractions of the radius: the fully covered core, and the scale of the falloff
// outside it.
struct ProfileRow {
  float inner;
  float width;
};

constexpr std::array<ProfileRow, 11> kHardnessProfile{{{0.0f, 0.664f},
                                                       {0.14f, 0.58f},
                                                       {0.28f, 0.5f},
                                                       {0.4f, 0.44f},
                                                       {0.52f, 0.36f},
                                                       {0.63f, 0.29f},
                                                       {0.7f, 0.24f},
                                                       {0.78f, 0.19f},
                                                       {0.84f, 0.15f},
                                                       {0.89f, 0.11f},
                                                       {1.0f, 0.0f}}};

// Interpolates between table rows spaced 0.1 apart in hardness. Hardness 0.25 gives t = 2.5,
// halfway between rows 2 and 3: inner 0.34, width 0.47.
ProfileRow profile_at(float hardness) {
  const float t = std::isnan(hardness) ? 0.0f : std::clamp(hardness, 0.0f, 1.0f) * 10;
  // Stopping at 9 keeps row i + 1 inside the table; hardness 1 then gives i = 9 and f = 1, which
  // is exactly the last row.
  const int i = std::min(static_cast<int>(std::floor(t)), 9);
  const float f = t - static_cast<float>(i);
  const ProfileRow a = kHardnessProfile[static_cast<std::size_t>(i)];
  const ProfileRow b = kHardnessProfile[static_cast<std::size_t>(i) + 1];
  return {a.inner + (b.inner - a.inner) * f, a.width + (b.width - a.width) * f};
}

// Clamps before the cast, since converting an out-of-range double or a NaN to an integer is
// undefined.
std::int32_t saturating(double v) {
  if (std::isnan(v))
    return 0;
  return static_cast<std::int32_t>(std::clamp(v, double{INT32_MIN}, double{INT32_MAX}));
}

std::int32_t add_sat(std::int32_t a, std::int64_t b) {
  return static_cast<std::int32_t>(
      std::clamp(std::int64_t{a} + b, std::int64_t{INT32_MIN}, std::int64_t{INT32_MAX}));
}

// Gives the reach that falloff_for would find for an unsquashed dab of radius r. Hardness 1 at r =
// 10 has a margin of 1.2, so width 1.2, core 8.8 and a reach of 2.6 × 1.2 + 8.8 = 11.92. An
// infinite r comes back as infinity and is saturated by dab_bounds.
float soft_reach(float hardness, float r) {
  const ProfileRow row = profile_at(hardness);
  const float q = std::isfinite(r) && r > 0 ? r : 0.0f;
  float core = row.inner * q;
  float width = row.width * q;
  const float margin = std::max(std::min(0.3f * q, 1.2f), 0.25f);
  width = std::max(width, margin);
  core = std::min(core, q - margin);
  const float reach = std::max(width, 0.001f) * 2.6f + std::max(core, 0.0f);
  return std::max(reach, r);
}

// The falloff of a round tip, computed once per dab.
// (1 - q² / 64)^64 with q = (r - inner) / width, a close match of exp(-q²) that reaches 0 at
// q = 8; written without branches so the row loops vectorise.
struct Falloff {
  float inner = 0;
  float width = 1;
  float reach = 0;
  float cutoff = 0;       // r at or beyond this gives 0
  float eighth_width = 8; // 8 × width

  float at(float r) const {
    const float q = (r - inner) / eighth_width;
    // The floor at 0 matters: past q = 8 the base would turn negative, and the even power would
    // make the value rise again.
    float v = std::min(std::max(1.0f - q * q, 0.0f), 1.0f);
    v *= v; // v^64 by six squarings
    v *= v;
    v *= v;
    v *= v;
    v *= v;
    v *= v;
    // Inside the core q is negative, and its square would make the value drop again towards the
    // centre.
    v = r <= inner ? 1.0f : v;
    return r >= cutoff ? 0.0f : v;
  }
};

// Works on the shorter half-axis, because that is the unit in which DabShape::distance measures.
Falloff falloff_for(float hardness, float minor) {
  const ProfileRow row = profile_at(hardness);
  const float k = std::clamp(0.3f * minor, 0.25f, 1.2f);
  Falloff f;
  f.inner = std::max(std::min(row.inner * minor, minor - k), 0.0f);
  // The lower bound k leaves even a hardness of 1 with a soft rim, up to 1.2 pixels in scale.
  f.width = std::max({row.width * minor, k, 0.001f});
  f.reach = std::max(2.6f * f.width + f.inner, minor);
  // More than 2.6 widths outside the core the falloff is already below 0.001, so cutting it to 0
  // here makes only a tiny step.
  f.cutoff = 2.6f * f.width + f.inner + 0.5f;
  f.eighth_width = 8.0f * f.width;
  return f;
}

// Depends on the canvas position alone, so overlapping dabs see the same grain at the same pixel.
float canvas_noise(std::int32_t x, std::int32_t y) {
  // Going through uint32_t stops a negative y from sign-extending over the bits that hold x.
  const std::uint64_t key = (std::uint64_t{static_cast<std::uint32_t>(x)} << 32) |
                            std::uint64_t{static_cast<std::uint32_t>(y)};
  return unit_of(splitmix_mix((key ^ 0x78c2590a171e1bc3ULL) + kGoldenGamma));
}

// The geometry of one dab, ready for per-pixel use. tip and level point into the mip chain owned
// by the DabParams, which must therefore outlive the shape.
struct DabShape {
  float cx = 0, cy = 0;
  float s = 0, c = 1, sx = 1, sy = 1;
  float round = 1; // r'
  bool projected = false;
  float c2 = 1, s2 = 0, k = 0; // the tilt projection: compressed along (c2, -s2)
  float minor = 0.5f;
  float radius = 0.5f;
  Falloff falloff;
  enum class Method : std::uint8_t {
    Square,
    Sampled,
    Aliased,
    SubSampled,
    Soft
  } method = Method::Soft;
  const TipMips *tip = nullptr;
  const TipLevel *level = nullptr;
  float sigma = 1; // level-0 texels per pixel
  bool aliased = false;

  // Maps a pixel offset back into the frame of the untilted, unrotated tip and measures it so that
  // the rim lies at minor. With radius 10 and round 0.5, minor is 5, and the offsets (10, 0) and
  // (0, 5) both give 5 at angle 0.
  float distance(float dx, float dy) const {
    if (projected) {
      const float p = c2 * dx - s2 * dy;
      dx += k * p * c2;
      dy -= k * p * s2;
    }
    const float u = (dx * c - dy * s) * sx;
    const float v = (dx * s + dy * c) * sy;
    const float ur = u * round;
    return std::sqrt(v * v + ur * ur);
  }
};

// Aligns an aliased dab with the pixel grid so that its outline is symmetric. An odd diameter
// centres on a pixel, an even one on a pixel corner: x = 3.2 becomes 3.5 at radius 1.5 and 3 at
// radius 2.
void snap_centre(double &cx, double &cy, float radius) {
  const double d = 2.0 * radius;
  const bool pixel_centre = [&] {
    if (!std::isfinite(d))
      return true;
    const double n = std::max(std::round(d), 1.0);
    // Diameters too large for the integer cast are treated as odd without being converted.
    return n > 9.2e18 || static_cast<std::int64_t>(n) % 2 == 1;
  }();
  if (pixel_centre) {
    cx = std::floor(cx) + 0.5;
    cy = std::floor(cy) + 0.5;
  } else {
    cx = std::round(cx);
    cy = std::round(cy);
  }
}

// The mip level whose texels are about a pixel wide at this dab size.
const TipLevel &tip_level(const TipMips &tip, float radius, float roundness) {
  const TipLevel &first = tip.front();
  const float longer = static_cast<float>(std::max(first.width, first.height));
  const float span = std::max(2 * radius * std::max(roundness, 0.25f), 1.0f);
  const float ratio = std::max(longer / span, 1.0f);
  const auto wanted = static_cast<std::size_t>(std::floor(std::log2(ratio)));
  return tip[std::min(wanted, tip.size() - 1)];
}

DabShape shape_for(const DabParams &params, const Dab &dab) {
  const BrushSettings &settings = params.settings;
  DabShape d;
  double cx = dab.x;
  double cy = dab.y;
  if (settings.aliased)
    snap_centre(cx, cy, dab.radius);
  d.cx = static_cast<float>(cx);
  d.cy = static_cast<float>(cy);
  d.s = std::sin(dab.angle);
  d.c = std::cos(dab.angle);
  d.sx = dab.flip_x ? -1.0f : 1.0f;
  d.sy = dab.flip_y ? -1.0f : 1.0f;
  d.radius = dab.radius;
  // Keeps the short half-axis at half a pixel or more, so thin dabs don't fall between pixel
  // centres: radius 10 with roundness 0.01 is raised to 0.05. Below radius 0.5 the limit passes 1
  // and the dab becomes fully round.
  const float limit = 0.5f / dab.radius;
  d.round = std::isnan(limit) ? dab.roundness : std::min(std::max(dab.roundness, limit), 1.0f);
  d.minor = std::max(dab.radius * d.round, 0.5f);
  d.falloff = falloff_for(settings.hardness, d.minor);
  if (dab.projection < 0.999f) {
    d.projected = true;
    d.c2 = std::cos(dab.tilt_direction);
    d.s2 = std::sin(dab.tilt_direction);
    // distance() adds k times the component along the tilt axis, which divides that component by
    // the projection. At 0.5, k is 1: offsets double and the dab shrinks to half. The floor of
    // 0.05 caps the stretch at 20 times.
    d.k = 1 / std::max(dab.projection, 0.05f) - 1;
  }
  d.aliased = settings.aliased;
  // The order decides: an aliased square wins over a tip image, and the square setting has no
  // effect on a dab that isn't aliased. What is left over keeps the default, Soft.
  if (settings.aliased && settings.square) {
    d.method = DabShape::Method::Square;
  } else if (params.tip) {
    d.method = DabShape::Method::Sampled;
    d.tip = params.tip.get();
    d.level = &tip_level(*params.tip, dab.radius, d.round);
    const TipLevel &first = params.tip->front();
    d.sigma = static_cast<float>(std::max(first.width, first.height)) / (2 * dab.radius);
  } else if (settings.aliased)
    d.method = DabShape::Method::Aliased;
  else if (d.minor < 3)
    d.method = DabShape::Method::SubSampled;
  return d;
}

// The centres of four equal strips of a pixel; used on both axes they give 16 samples.
constexpr std::array<float, 4> kSubOffsets{-0.375f, -0.125f, 0.125f, 0.375f};

// Texels outside the level count as empty, so interpolation fades the tip out at its border.
float texel(const TipLevel &level, std::int64_t x, std::int64_t y) {
  if (x < 0 || y < 0 || x >= level.width || y >= level.height)
    return 0.0f;
  return level.values[static_cast<std::size_t>(y) * level.width + static_cast<std::size_t>(x)];
}

// The tip's bilinear value under a pixel.
float sampled_level_value(const DabShape &d, float dx, float dy) {
  float px = dx, py = dy;
  if (d.projected) {
    const float p = d.c2 * px - d.s2 * py;
    px += d.k * p * d.c2;
    py -= d.k * p * d.s2;
  }
  const float u = (px * d.c - py * d.s) * d.sx;
  const float v = (px * d.s + py * d.c) * d.sy;
  const TipLevel &first = d.tip->front();
  const auto w0 = static_cast<float>(first.width);
  const auto h0 = static_cast<float>(first.height);
  const float tx = u * d.sigma + w0 / 2;
  const float ty = v / d.round * d.sigma + h0 / 2;
  // Written as a negation so that NaN also returns 0; this has to come before the casts to
  // integers below.
  if (!(tx >= -1 && tx <= w0 + 1 && ty >= -1 && ty <= h0 + 1))
    return 0.0f;
  const TipLevel &level = *d.level;
  // Scales by the real level sizes, as rounding up means they aren't exact halves. The 0.5
  // accounts for texel centres lying at half positions.
  const float a = tx / w0 * static_cast<float>(level.width) - 0.5f;
  const float b = ty / h0 * static_cast<float>(level.height) - 0.5f;
  const float fa = std::floor(a), fb = std::floor(b);
  const auto ia = static_cast<std::int64_t>(fa), ib = static_cast<std::int64_t>(fb);
  const float wa = a - fa, wb = b - fb;
  const float e = (texel(level, ia, ib) * (1 - wa) + texel(level, ia + 1, ib) * wa) * (1 - wb) +
                  (texel(level, ia, ib + 1) * (1 - wa) + texel(level, ia + 1, ib + 1) * wa) * wb;
  return e;
}

float sampled_value(const DabShape &d, float dx, float dy) {
  const float e = sampled_level_value(d, dx, dy);
  return d.aliased ? (e >= 0.5f ? 1.0f : 0.0f) : e;
}

// How far a pixel lies into the dab, 0 at the centre and 1 at the rim: what wet edges darken by.
float normalised_distance(const DabShape &d, float dx, float dy) {
  switch (d.method) {
  case DabShape::Method::Square:
    // A square has no rim here, so wet_rim gives it an even 0.5.
    return 0.0f;
  case DabShape::Method::Sampled:
    // A tip has no geometric rim, so its lack of coverage stands in for distance. This uses the
    // value before the aliased threshold, which keeps the gradation.
    return 1 - sampled_level_value(d, dx, dy);
  default:
    return d.distance(dx, dy) / d.minor;
  }
}

// Stays at 0.5 for the inner half of the dab and rises smoothly to 1 at the rim: g = 0.75 gives a
// = 0.5 and a factor of 0.75.
float wet_rim(float g) {
  const float a = std::clamp(2 * g - 1, 0.0f, 1.0f);
  return 0.5f + 0.5f * a * a * (3 - 2 * a);
}

float shape_value(const DabShape &d, float dx, float dy) {
  switch (d.method) {
  case DabShape::Method::Sampled:
    return sampled_value(d, dx, dy);
  case DabShape::Method::Square:
    // Compares the plain offsets, so angle, roundness and tilt don't affect a square.
    return std::abs(dx) < d.radius && std::abs(dy) < d.radius ? 1.0f : 0.0f;
  case DabShape::Method::Aliased: {
    const float r = d.distance(dx, dy);
    return r <= d.minor ? 1.0f : 0.0f;
  }
  case DabShape::Method::SubSampled: {
    const float r = d.distance(dx, dy);
    // Wider than the margin for Soft, because the outermost sub-samples lie about 0.53 pixels from
    // the pixel centre.
    const float edge = d.falloff.reach + 0.75f;
    if (!(r * r < edge * edge))
      return 0.0f;
    float sum = 0;
    for (const float oy : kSubOffsets)
      for (const float ox : kSubOffsets)
        sum += d.falloff.at(d.distance(dx + ox, dy + oy));
    return sum / 16.0f;
  }
  case DabShape::Method::Soft: {
    const float r = d.distance(dx, dy);
    const float edge = d.falloff.reach + 0.5f;
    if (!(r * r < edge * edge))
      return 0.0f;
    return d.falloff.at(r);
  }
  }
  return 0.0f;
}

// Axis-aligned round dabs without per-pixel features: the same values as shape_value, computed
// row by row over the part of each row the dab can reach.
bool round_fast(const BrushSettings &settings, const Dab &dab, const DabShape &d) {
  // Sampled tips and square dabs take the general path.
  return (d.method == DabShape::Method::Soft || d.method == DabShape::Method::Aliased) &&
         !settings.noise && dab.angle == 0 && !d.projected && std::isfinite(d.radius) &&
         std::isfinite(d.round) && std::isfinite(d.minor) && std::isfinite(d.cx) &&
         std::isfinite(d.cy) && std::isfinite(dab.flow) && d.round > 0;
}

// The exact value of one pixel of an axis-aligned round dab.
float round_value(const DabShape &d, bool aliased, float edge, float dx, float dy) {
  const float ur = dx * d.round;
  const float r = std::sqrt(dy * dy + ur * ur);
  if (aliased)
    return r <= d.minor ? 1.0f : 0.0f;
  return r * r < edge * edge ? d.falloff.at(r) : 0.0f;
}

// Half the width of the row span whose pixel centres lie within `radius` of the centre.
double span_half(double radius, double dy, double roundness) {
  const double room = radius * radius - dy * dy;
  return room > 0 ? std::sqrt(room) / roundness : -1.0;
}

// Splits each row into a left rim, a solid run and a right rim, and evaluates only the rims per
// pixel. Skipped pixels aren't written, so the mask must arrive sized to the rectangle and zeroed.
void stamp_round_fast(const DabShape &d, const geom::IntRect &rect, float flow,
                      std::vector<float> &mask) {
  const auto w = static_cast<std::size_t>(rect.width());
  const bool aliased = d.method == DabShape::Method::Aliased;
  const float edge = aliased ? d.minor + 0.5f : d.falloff.reach + 0.5f;
  // Well inside this radius every pixel is fully covered; the margin dwarfs float rounding.
  const double solid = (aliased ? d.minor : d.falloff.inner) * (1 - 1e-5);
  for (std::int32_t y = rect.y0; y < rect.y1; ++y) {
    const float dy = static_cast<float>(y) + 0.5f - d.cy;
    const double reach = span_half(edge, dy, d.round);
    if (reach < 0)
      continue;
    // A pixel of slack on either side of the reach; the exact test decides there.
    const double cx = double{d.cx} - 0.5;
    const auto clip = [&](double v) {
      return static_cast<std::int32_t>(
          std::clamp(v, static_cast<double>(rect.x0), static_cast<double>(rect.x1)));
    };
    const std::int32_t x0 = clip(std::floor(cx - reach - 1));
    const std::int32_t x1 = clip(std::ceil(cx + reach + 1) + 1);
    const double inside = span_half(solid, dy, d.round) - 1;
    // Without a solid run both bounds sit at x1, so the first loop covers the whole span and the
    // other two steps do nothing.
    std::int32_t i0 = x1, i1 = x1;
    if (inside > 0) {
      i0 = std::max(clip(std::ceil(cx - inside)), x0);
      i1 = std::max(std::min(clip(std::floor(cx + inside) + 1), x1), i0);
    }
    float *out = mask.data() + static_cast<std::size_t>(y - rect.y0) * w - rect.x0;
    for (std::int32_t x = x0; x < i0; ++x)
      out[x] = round_value(d, aliased, edge, static_cast<float>(x) + 0.5f - d.cx, dy) * flow;
    std::fill(out + i0, out + i1, flow);
    for (std::int32_t x = i1; x < x1; ++x)
      out[x] = round_value(d, aliased, edge, static_cast<float>(x) + 0.5f - d.cx, dy) * flow;
  }
}

} // namespace

// Returns a half-open rectangle around the pixel that holds the centre. An aliased dab of radius
// 10 at x = 20.7 has g = 11 and covers 9 up to but not including 32. Saturating arithmetic keeps
// huge positions or radii from wrapping round.
geom::IntRect dab_bounds(const DabParams &params, const Dab &dab) noexcept {
  const BrushSettings &settings = params.settings;
  const float r = dab.radius;
  // A tip image may be covered right into its corners, which lie √2 radii from the centre once it
  // is rotated.
  const float reach = params.tip         ? r * 1.4142135f
                      : settings.aliased ? r
                                         : soft_reach(settings.hardness, r);
  const std::int32_t g = add_sat(saturating(std::ceil(double{reach})), 1);
  const std::int32_t cx = saturating(std::floor(dab.x));
  const std::int32_t cy = saturating(std::floor(dab.y));
  return {add_sat(cx, -std::int64_t{g}), add_sat(cy, -std::int64_t{g}),
          add_sat(cx, std::int64_t{g} + 1), add_sat(cy, std::int64_t{g} + 1)};
}

void stamp_dab(const DabParams &params, const Dab &dab, const geom::IntRect &rect,
               std::vector<float> &mask, std::vector<float> *wet) {
  const BrushSettings &settings = params.settings;
  const auto w = static_cast<std::size_t>(rect.width());
  const auto h = static_cast<std::size_t>(rect.height());
  // Replaces whatever the buffers held, so they can be reused between dabs; for an empty rectangle
  // both end up empty.
  mask.assign(w * h, 0.0f);
  if (wet)
    wet->assign(w * h, 0.0f);
  if (w == 0 || h == 0)
    return;
  const DabShape d = shape_for(params, dab);
  const float flow = dab.flow;
  // With a wet buffer the darkening is left out of the mask and the rim distance is handed back
  // instead; without one it goes straight into this mask.
  const bool wet_per_dab = settings.wet_edges && !wet;
  if (!wet && !wet_per_dab && round_fast(settings, dab, d)) {
    stamp_round_fast(d, rect, flow, mask);
    return;
  }
  for (std::size_t row = 0; row < h; ++row) {
    const std::int32_t y = rect.y0 + static_cast<std::int32_t>(row);
    const float dy = static_cast<float>(y) + 0.5f - d.cy;
    float *out = mask.data() + row * w;
    for (std::size_t col = 0; col < w; ++col) {
      const std::int32_t x = rect.x0 + static_cast<std::int32_t>(col);
      const float dx = static_cast<float>(x) + 0.5f - d.cx;
      float value = shape_value(d, dx, dy);
      if (value <= 0)
        continue;
      // Pulls partial coverage 70% of the way to 0 or 1: a value of 0.4 becomes 0.82 where n is
      // below it and 0.12 elsewhere. Full coverage stays untouched, so the core shows no grain.
      if (settings.noise && value < 1) {
        const float n = canvas_noise(x, y);
        value += 0.7f * ((n < value ? 1.0f : 0.0f) - value);
      }
      if (wet || wet_per_dab) {
        const float g = normalised_distance(d, dx, dy);
        if (wet_per_dab)
          value *= wet_rim(g);
        // In the falloff g can exceed 1, hence the clamp. Pixels the dab doesn't cover keep 0.
        if (wet)
          (*wet)[row * w + col] = std::clamp(1 - g, 0.0f, 1.0f);
      }
      out[col] = value * flow;
    }
  }
}

} // namespace paint
