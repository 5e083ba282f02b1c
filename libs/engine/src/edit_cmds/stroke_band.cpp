/*
 * Turns an edge mask into stroke coverage by measuring each pixel's distance to both sides of the
 * edge. The mask is copied into a zero-padded buffer and split at 0.5 into two sets, and a
 * distance transform of each gives a grown and a shrunk mask, whose difference is the band. A mask
 * without intermediate values takes a separate path that keeps the result at 0 or 1.
 */
#include "edit_cmds/stroke_band.hpp"

#include "algo/distance_transform.hpp"
#include "base/parallel.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace engine::edit_cmds {
namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

} // namespace

// Outside wins if both flags are set. Across the edge an odd width puts the extra pixel inside: 5
// gives 2 out and 3 in, 1 gives 0 out and 1 in.
StrokeReach stroke_reach(int width, bool inside, bool outside) {
  if (outside)
    return {width, 0};
  if (inside)
    return {0, width};
  return {width / 2, width - width / 2};
}

std::vector<float> stroke_band(const std::vector<float> &mask, std::size_t width,
                               std::size_t height, int stroke_width, StrokeReach reach) {
  // Padded so the grown band is never cut by the buffer's edge.
  const auto pad = static_cast<std::size_t>(stroke_width) + 1;
  const std::size_t pw = width + 2 * pad;
  const std::size_t ph = height + 2 * pad;
  std::vector<float> padded(pw * ph, 0.0f);
  bool hard = true;
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) {
      const float v = mask[y * width + x];
      padded[(y + pad) * pw + x + pad] = v;
      // One value strictly between 0 and 1 makes the whole mask soft.
      hard = hard && (v <= 0 || v >= 1);
    }
  // Plain bool arrays are used because std::vector<bool> packs its bits and has no bool pointer to
  // pass on.
  const std::unique_ptr<bool[]> inner(new bool[pw * ph]);
  const std::unique_ptr<bool[]> outer(new bool[pw * ph]);
  for (std::size_t i = 0; i < pw * ph; ++i) {
    // A value of exactly 0.5 belongs to both sets.
    inner[i] = padded[i] >= 0.5f;
    outer[i] = padded[i] <= 0.5f;
  }
  const std::vector<float> d_in = algo::distance_transform({inner.get(), pw * ph}, pw, ph);
  const std::vector<float> d_out = algo::distance_transform({outer.get(), pw * ph}, pw, ph);
  // With 3 inward on a hard mask this is 2.5: a pixel at depth 3 gives 0.5, is cut to 0 and
  // painted, while one at depth 4 gives 1.5 and stays out of the band.
  const float r_in = hard && reach.inward > 0 ? static_cast<float>(reach.inward) - 0.5f
                                              : static_cast<float>(reach.inward);
  std::vector<float> band(width * height, 0.0f);
  // Each call writes only its own rows of the band and just reads the shared buffers, so rows can
  // be computed in parallel without locking.
  const auto rows = [&](std::int64_t begin, std::int64_t end) {
    for (auto y = static_cast<std::size_t>(begin); y < static_cast<std::size_t>(end); ++y)
      for (std::size_t x = 0; x < width; ++x) {
        const std::size_t at = (y + pad) * pw + x + pad;
        const float m = padded[at];
        // With 2 outward, distance 2 gives 1 and distance 3 gives 0. On a soft mask distance 2.5
        // gives 0.5, the anti-aliased rim; on a hard one that same pixel is painted fully.
        float grown = std::max(m, clamp01(static_cast<float>(reach.outward) + 1 - d_in[at]));
        float shrunk = std::min(m, clamp01(d_out[at] - r_in));
        if (hard) {
          grown = grown > 0 ? 1.0f : 0.0f;
          shrunk = shrunk >= 1 ? 1.0f : 0.0f;
        }
        band[y * width + x] = clamp01(grown - shrunk);
      }
  };
  (void)base::parallel_bands(0, static_cast<std::int64_t>(height), 64, rows);
  return band;
}

} // namespace engine::edit_cmds
