#include "compose/color_lookup.hpp"

#include "adjust_bands.hpp"
#include "adjust_kinds.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace compose {

namespace {

// Float count of a size^3 table, or none when it overflows 64 bits.
bool table_fits(std::span<const float> table, std::uint32_t size) noexcept {
  if (size < 2)
    return false;
  const std::uint64_t s = size;
  const std::uint64_t cube = s * s * s; // at most 2^96 / ... checked below
  if (s > 2642245 || cube > std::numeric_limits<std::uint64_t>::max() / 3)
    return false;
  return table.size() >= cube * 3;
}

using V3 = std::array<float, 3>;

} // namespace

namespace adjust {

V3 lut3d_sample(std::span<const float> table, std::uint32_t size, const V3 &rgb,
                bool tetrahedral) noexcept {
  if (!table_fits(table, size))
    return rgb;
  const std::size_t n = size;
  std::array<std::size_t, 3> idx;
  std::array<float, 3> f;
  for (std::size_t a = 0; a < 3; ++a) {
    const float c = std::isnan(rgb[a]) ? 0.0f : std::clamp(rgb[a], 0.0f, 1.0f);
    const float v = c * static_cast<float>(n - 1);
    idx[a] = std::min(static_cast<std::size_t>(std::floor(v)), n - 2);
    f[a] = v - static_cast<float>(idx[a]);
  }
  const auto at = [&](std::size_t dr, std::size_t dg, std::size_t db) {
    const std::size_t base = 3 * (idx[0] + dr + n * ((idx[1] + dg) + n * (idx[2] + db)));
    return V3{table[base], table[base + 1], table[base + 2]};
  };
  V3 out{};
  if (!tetrahedral) {
    for (std::size_t corner = 0; corner < 8; ++corner) {
      const std::size_t dr = corner & 1, dg = (corner >> 1) & 1, db = (corner >> 2) & 1;
      const float w = (dr ? f[0] : 1 - f[0]) * (dg ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]);
      const V3 c = at(dr, dg, db);
      for (std::size_t k = 0; k < 3; ++k)
        out[k] += w * c[k];
    }
    return out;
  }
  // Axes in order of falling fraction: first high alone, then first two high.
  const float fr = f[0], fg = f[1], fb = f[2];
  std::array<std::size_t, 3> order;
  if (fg < fr && fb < fg)
    order = {0, 1, 2};
  else if (fg < fr && fb < fr)
    order = {0, 2, 1};
  else if (fg < fr)
    order = {2, 0, 1};
  else if (fb > fg)
    order = {2, 1, 0};
  else if (fb <= fr)
    order = {1, 0, 2};
  else
    order = {1, 2, 0};
  std::array<std::size_t, 3> a{}, ab{};
  a[order[0]] = 1;
  ab[order[0]] = 1;
  ab[order[1]] = 1;
  const float fmax = f[order[0]], fmid = f[order[1]], fmin = f[order[2]];
  const V3 c000 = at(0, 0, 0), c111 = at(1, 1, 1), ca = at(a[0], a[1], a[2]),
           cab = at(ab[0], ab[1], ab[2]);
  for (std::size_t k = 0; k < 3; ++k)
    out[k] = (1 - fmax) * c000[k] + (fmax - fmid) * ca[k] + (fmid - fmin) * cab[k] + fmin * c111[k];
  return out;
}

} // namespace adjust

namespace detail {

void color_lookup_rgb(const doc::ColorLookup &a, PixelRun run) {
  if (!a.lut || !table_fits(*a.lut, a.size))
    return;
  const std::span<const float> table(*a.lut);
  for_visible_pixels(run, [&](float *px, std::size_t i) {
    auto c = adjust::lut3d_sample(table, a.size, {px[0], px[1], px[2]}, a.tetrahedral);
    for (float &v : c)
      v = finite_or(v, 0); // a table with non-finite samples must not reach pixels
    if (a.dither) {
      const float d = run_dither(run, i);
      for (float &v : c)
        v = std::clamp(v + d, 0.0f, 1.0f);
    }
    std::copy(c.begin(), c.end(), px);
  });
}

} // namespace detail
} // namespace compose
