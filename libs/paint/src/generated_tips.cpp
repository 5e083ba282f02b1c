/*
 * Draws square grayscale brush tips from formulas. Each tip function supplies a coverage function
 * that generate evaluates at every pixel centre and stores as 16-bit samples. Randomness comes
 * from hashing a seed with pixel, cell or element indices instead of from a running generator, so
 * a tip depends only on its arguments and not on the order in which bands of rows are computed.
 * Each seeded tip adds its own constant to the seed, so equal seeds still give unrelated patterns
 * in different tips.
 */
#include "paint/generated_tips.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace paint {
namespace {

// The hash of the procedural patterns: a float in [0, 1) with 24 significant bits.
float tip_hash(std::uint64_t s, std::uint64_t v) noexcept {
  const std::uint64_t key = s * 0xa24baed4963ee407ull;
  std::uint64_t z = (v ^ key) + 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  // Keeping 24 bits lets the float hold the integer exactly, so the result can't round up to 1.
  return static_cast<float>(z >> 40) / 16777216.0f;
}

// Two indices as one hash input, each taken as an unsigned 32-bit value.
std::uint64_t pair(std::int64_t a, std::int64_t b) noexcept {
  return std::uint64_t{static_cast<std::uint32_t>(a)} << 32 | static_cast<std::uint32_t>(b);
}

float smoothstep(float t) noexcept { return t * t * (3 - 2 * t); }
float lerp(float a, float b, float t) noexcept { return a + (b - a) * t; }
float clamp01(float v) noexcept { return v > 0 ? (v < 1 ? v : 1) : 0; } // NaN gives 0

// The remainder of a negative number is negative in C++, hence the second step: -1 with period 64
// gives 63. p must be positive.
std::int64_t wrap(std::int64_t a, std::int64_t p) noexcept { return ((a % p) + p) % p; }

// Periodic value noise over cells of one unit, `p` cells per period.
float tip_noise(std::uint64_t s, float x, float y, std::int64_t p) noexcept {
  const float fx0 = std::floor(x);
  const float fy0 = std::floor(y);
  const auto cx = static_cast<std::int64_t>(fx0);
  const auto cy = static_cast<std::int64_t>(fy0);
  const float fx = smoothstep(x - fx0);
  const float fy = smoothstep(y - fy0);
  const auto h = [&](std::int64_t a, std::int64_t b) {
    return tip_hash(s, pair(wrap(a, p), wrap(b, p)));
  };
  return lerp(lerp(h(cx, cy), h(cx + 1, cy), fx), lerp(h(cx, cy + 1), h(cx + 1, cy + 1), fx), fy);
}

// The angular rim of chalk and sponge: `cells` cells around the circle, `turns` per radian.
float rim_wobble(std::uint64_t s, float x, float y, float turns, std::int64_t cells) noexcept {
  const float a = (std::atan2(y, x) + std::numbers::pi_v<float>)*turns;
  const float j = std::floor(a);
  const float f = smoothstep(a - j);
  const std::int64_t c0 = wrap(static_cast<std::int64_t>(j), cells);
  const std::int64_t c1 = wrap(static_cast<std::int64_t>(j) + 1, cells);
  const float e0 = lerp(tip_hash(s, pair(c0, 0)), tip_hash(s, pair(c1, 0)), f);
  const float e1 = lerp(tip_hash(s, pair(c0, 1)), tip_hash(s, pair(c1, 1)), f);
  return (e0 + e1) / 2;
}

// Where pixel (k, i) of an n × n tip lies.
struct Pixel {
  std::uint32_t k, i;
  float x, y;   // offsets from the centre in pixels
  float nx, ny; // the same scaled to -1..1
  float c;      // half the edge length
};

using Coverage = std::function<float(const Pixel &)>;

// Adding 0.5 makes the cast round to nearest: 0.5 is stored as 32768. clamp01 has already turned
// NaN into 0, so the cast is defined.
std::uint16_t sample(float v) noexcept {
  return static_cast<std::uint16_t>(std::clamp(clamp01(v) * 65535.0f + 0.5f, 0.0f, 65535.0f));
}

// Each band writes only its own rows and so needs no lock, but coverage may run on several threads
// at once and must not change shared state.
GrayTile generate(std::uint32_t n, const Coverage &coverage) {
  std::vector<std::uint16_t> samples(std::size_t{n} * n);
  const float c = static_cast<float>(n) / 2;
  (void)base::parallel_bands(0, n, 8, [&](std::int64_t begin, std::int64_t end) {
    for (auto i = static_cast<std::uint32_t>(begin); i < end; ++i)
      for (std::uint32_t k = 0; k < n; ++k) {
        const float x = static_cast<float>(k) + 0.5f - c;
        const float y = static_cast<float>(i) + 0.5f - c;
        samples[std::size_t{i} * n + k] = sample(coverage({k, i, x, y, x / c, y / c, c}));
      }
  });
  return {n, n, std::make_shared<const std::vector<std::uint16_t>>(std::move(samples))};
}

float distance(float ax, float ay, float bx, float by) noexcept {
  return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by));
}

// A round element (a dot or a tine) centred at (x, y) with radius r.
struct Disc {
  float x, y, r;
};

// The largest of the discs' anti-aliased coverages at the pixel; a term that is not a number
// never wins.
float max_disc_coverage(const std::vector<Disc> &discs, const Pixel &p, float full) {
  float v = 0;
  const float px = static_cast<float>(p.k) + 0.5f;
  const float py = static_cast<float>(p.i) + 0.5f;
  for (const Disc &d : discs) {
    // A ramp one pixel wide: 1 at half a pixel inside the radius, 0.5 on it and 0 at half a pixel
    // outside.
    const float term = full * clamp01(d.r + 0.5f - distance(px, py, d.x, d.y));
    if (term > v)
      v = term;
  }
  return v;
}

} // namespace

GrayTile chalk_tip(std::uint32_t n, std::uint32_t seed) {
  const std::uint64_t s = std::uint64_t{seed} + 101;
  return generate(n, [s](const Pixel &p) {
    const float e = rim_wobble(s, p.x, p.y, 3, 19);
    // The wobble moves the rim between 0.8 and 0.95 of the half edge; the factor 8 fades it over
    // an eighth of that length.
    const float shape = clamp01((0.8f + 0.15f * e - std::sqrt(p.x * p.x + p.y * p.y) / p.c) * 8);
    const float g = tip_hash(s, pair(p.k, p.i));
    // About one pixel in five drops to 0.2; the others lie between 0.76 and 1.
    const float grain = g < 0.2f ? 0.2f : 0.7f + 0.3f * g;
    return grain * shape;
  });
}

GrayTile charcoal_tip(std::uint32_t n, std::uint32_t seed) {
  const std::uint64_t s = std::uint64_t{seed} + 404;
  return generate(n, [s](const Pixel &p) {
    const float w = tip_hash(s, p.i) * 0.65f + 0.35f;
    // Stretching y by 1.6 makes an ellipse wider than it is high.
    const float d = std::sqrt(p.nx * p.nx + (1.6f * p.ny) * (1.6f * p.ny));
    // The shift by 9 keeps the noise coordinates between 3 and 15, well inside the period of 64.
    const float r = tip_noise(s, p.nx * 6 + 9, p.ny * 6 + 9, 64) * 0.15f + 0.85f;
    if (d > r)
      return 0.0f;
    // Cells of 6 by 1.5 pixels draw the noise out into horizontal streaks. The changed seed keeps
    // it independent of the rim noise.
    const float streak =
        tip_noise(s ^ 0x77, static_cast<float>(p.k) / 6, static_cast<float>(p.i) / 1.5f, 4096);
    float y = (streak * 0.6f + 0.4f) * w;
    if (tip_hash(s ^ 0x13, pair(p.k, p.i)) < 0.15f)
      y *= 0.2f;
    return clamp01((r - d) * 6) * y;
  });
}

GrayTile bristle_tip(std::uint32_t n, std::uint32_t seed) {
  const std::uint64_t s = std::uint64_t{seed} + 303;
  return generate(n, [s](const Pixel &p) {
    const float q = (p.ny * 1.8f) * (p.ny * 1.8f);
    // Dividing by 1.5 groups rows in turns of two and one: rows 0 and 1 share bristle 0, row 2 is
    // bristle 1, rows 3 and 4 are bristle 2.
    const auto bristle = static_cast<std::uint64_t>(static_cast<float>(p.i) / 1.5f);
    const float h = tip_hash(s, bristle);
    // About a quarter of the bristles are missing; the rest have strengths from 0.625 up to 1.
    const float strength = h < 0.25f ? 0.0f : 0.5f + 0.5f * h;
    const float r = std::sqrt(p.nx * p.nx + q);
    return r > 1 ? 0.0f : (1 - r * r * r * r) * strength;
  });
}

GrayTile rake_tip(std::uint32_t n, std::uint32_t seed, std::uint32_t tines) {
  const std::uint64_t s = std::uint64_t{seed} + 707;
  // At least one tine, since m divides below.
  const std::uint32_t m = std::max(tines, 1u);
  const float size = static_cast<float>(n);
  const float c = size / 2;
  std::vector<Disc> discs;
  // With n = 64 and 4 tines the centres lie at 8, 24, 40 and 56. Radii run from 0.22 to 0.4 of the
  // spacing, here 3.5 to 6.4 pixels, so neighbouring discs don't overlap.
  for (std::uint32_t t = 0; t < m; ++t)
    discs.push_back({(static_cast<float>(t) + 0.5f) * size / static_cast<float>(m),
                     (tip_hash(s, pair(t, 0)) - 0.5f) * size * 0.08f + c,
                     (tip_hash(s, pair(t, 1)) * 0.18f + 0.22f) * size / static_cast<float>(m)});
  return generate(n, [&](const Pixel &p) { return max_disc_coverage(discs, p, 0.9f); });
}

GrayTile sponge_tip(std::uint32_t n, std::uint32_t seed) {
  const std::uint64_t s = std::uint64_t{seed} + 606;
  const float size = static_cast<float>(n);
  return generate(n, [s, size](const Pixel &p) {
    float fbm = 0;
    float weight = 1;
    // Adds three layers of 6, 12 and 24 cells across the tip with weights 1, 0.5 and 0.25. Their
    // sum, 1.75, is divided out below.
    for (std::uint64_t o = 0; o < 3; ++o) {
      const auto cells = static_cast<std::int64_t>(6) << o;
      const auto scale = static_cast<float>(cells);
      fbm += weight * tip_noise(s + 7919 * o, static_cast<float>(p.k) / size * scale,
                                static_cast<float>(p.i) / size * scale, cells);
      weight /= 2;
    }
    // Noise below 0.42 becomes a hole, and from about 0.59 up the coverage is full.
    const float body = clamp01((fbm / 1.75f - 0.42f) * 6);
    const float r = rim_wobble(s, p.x, p.y, 2.5f, 16) * 0.2f + 0.78f;
    const float rim = clamp01((r - std::sqrt(p.x * p.x + p.y * p.y) / p.c) * 6);
    return body * rim;
  });
}

GrayTile dot_cluster_tip(std::uint32_t n, std::uint32_t seed, std::uint32_t dots) {
  const std::uint64_t s = std::uint64_t{seed} + 202;
  const float size = static_cast<float>(n);
  const float c = size / 2;
  std::vector<Disc> discs;
  for (std::uint32_t d = 0; d < dots; ++d) {
    const float theta = tip_hash(s, pair(d, 0)) * 6.2831855f;
    // The square root spreads the dots evenly over the disc's area; without it they would crowd at
    // the centre. The greatest distance, 0.38, plus the greatest radius, 0.12, just reaches the
    // tile's edge.
    const float rho = std::sqrt(tip_hash(s, pair(d, 1))) * 0.38f * size;
    // Squared below, so small dots are more common than large ones.
    const float r0 = tip_hash(s, pair(d, 2));
    discs.push_back(
        {c + std::cos(theta) * rho, c + std::sin(theta) * rho, (r0 * r0 * 0.09f + 0.03f) * size});
  }
  return generate(n, [&](const Pixel &p) { return max_disc_coverage(discs, p, 1.0f); });
}

GrayTile grass_tip(std::uint32_t n, std::uint32_t seed, std::uint32_t blades) {
  const std::uint64_t s = std::uint64_t{seed} + 505;
  const float size = static_cast<float>(n);
  // x0, h and w are in pixels, while lean is a sideways shift as a fraction of the height.
  struct Blade {
    float x0, h, lean, w;
  };
  std::vector<Blade> table;
  for (std::uint32_t b = 0; b < blades; ++b)
    table.push_back({(tip_hash(s, pair(b, 0)) * 0.4f + 0.3f) * size,
                     (tip_hash(s, pair(b, 1)) * 0.42f + 0.55f) * size,
                     (tip_hash(s, pair(b, 2)) - 0.5f) * 0.9f,
                     (tip_hash(s, pair(b, 3)) * 0.025f + 0.025f) * size});
  return generate(n, [&](const Pixel &p) {
    // Height above the bottom edge, where the blades are rooted; rows count downwards.
    const float f = size - (static_cast<float>(p.i) + 0.5f);
    float v = 0;
    for (const Blade &blade : table) {
      if (!(f <= blade.h))
        continue;
      const float t = f / blade.h;
      // The shift grows with t², so a blade leaves its root upright and bends more towards its
      // end.
      const float centre = blade.x0 + blade.h * blade.lean * t * t;
      // The half-width shrinks from w at the root to 0 at the top, and the added 0.3 keeps a faint
      // trace there.
      const float term =
          clamp01((1 - t) * blade.w + 0.3f - std::abs(static_cast<float>(p.k) + 0.5f - centre));
      v = std::max(v, term);
    }
    return v;
  });
}

GrayTile leaf_tip(std::uint32_t n) {
  return generate(n, [](const Pixel &p) {
    // Using the distance from the middle row makes the leaf symmetric above and below it.
    const float ay = std::abs(p.ny);
    const float pos = ay * p.c;
    const float rib = 1 - 0.45f * (1 - std::min(pos / 1.2f, 1.0f));
    const float u = clamp01((p.nx + 1) / 2);
    // The sine closes the outline at both ends, and the last factor makes the right half slimmer.
    const float half_width = std::sin(std::numbers::pi_v<float> * u) * 0.42f * (1 - 0.25f * u);
    const float edge = clamp01((half_width - ay) * p.c);
    const float q = 7 * p.nx - 5 * ay;
    // Darkens by up to 20% near half-integers: the factor is 0.8 at q = 2.5 and back to 1 at
    // 2.625.
    const float vein = 1 - 0.2f * (1 - std::min(std::abs(q - std::trunc(q) - 0.5f) * 8, 1.0f));
    const float leaf = vein * edge * rib;
    const float stalk = pos < 0.9f && p.nx < -0.75f ? 1.0f : 0.0f;
    return std::min(std::max(leaf, stalk), 1.0f);
  });
}

GrayTile sparkle_tip(std::uint32_t n) {
  return generate(n, [](const Pixel &p) {
    const float ax = std::abs(p.nx);
    const float ay = std::abs(p.ny);
    const float core0 = std::max(1 - 2.5f * std::sqrt(p.nx * p.nx + p.ny * p.ny), 0.0f);
    const float core = core0 * core0;
    const float o = 1 - ax;
    // A horizontal ray that dims and thins towards its ends: on the axis at ax = 0.5 it gives 0.5.
    // The 0.005 keeps the divisor above 0 as o shrinks.
    const float hr = std::max(o * (1 - std::min(ay / (o * 0.08f + 0.005f), 1.0f)), 0.0f);
    const float g = 1 - ay;
    const float vr = std::max((1 - std::min(ax / (g * 0.08f + 0.005f), 1.0f)) * g, 0.0f);
    return std::min(std::max({core, hr, vr}), 1.0f);
  });
}

} // namespace paint
