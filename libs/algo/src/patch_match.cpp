/*
 * Improves a nearest-neighbour field between image patches: a target pixel tries the shifted
 * matches of neighbours scanned before it, then random jumps around its best match, and keeps a
 * candidate whose mean squared difference is smaller. The distances given to a pass must belong to
 * the field and image as they stand, so recompute_patch_distances has to run after either is
 * changed elsewhere. A pass cuts the rows into chunks that touch just their own part of the field,
 * so the order in which threads take them does not affect the result.
 */
#include "algo/patch_match.hpp"

#include "base/parallel.hpp"

#include <algorithm>

namespace algo {
namespace {

constexpr std::size_t kSerialPixels = 16384;
constexpr std::size_t kChunkRows = 16;

// The range tests come first because they guard the table lookup. A valid_source value other than
// 1 does not count as usable.
bool usable_source(const PatchFillLevel &l, std::int64_t x, std::int64_t y) noexcept {
  return x >= 0 && y >= 0 && l.inside(x, y) && l.valid_source[l.index(x, y)] == 1;
}

// Runs fn(i) for i in [0, n), on the pool for large levels.
template <class Fn> void for_range(std::size_t pixels, std::size_t n, Fn fn) {
  // The choice depends on pixels, not on n: a pass over 128 x 128 pixels reaches 16384 and goes to
  // the pool, although it has just 8 chunks.
  if (pixels < kSerialPixels) {
    for (std::size_t i = 0; i < n; ++i)
      fn(i);
    return;
  }
  (void)base::parallel_bands(0, static_cast<std::int64_t>(n), 1,
                             [&](std::int64_t b, std::int64_t e) {
                               for (std::int64_t i = b; i < e; ++i)
                                 fn(static_cast<std::size_t>(i));
                             });
}

} // namespace

// The mean is taken over target pixels inside the image and, if a mask is given, set in it. The
// source window is not bounds-checked, so it must lie inside wherever the target window does.
float patch_distance(const PatchFillLevel &l, std::int32_t tx, std::int32_t ty, std::int32_t sx,
                     std::int32_t sy, float best, std::span<const std::uint8_t> mask) {
  const std::int32_t r = l.radius;
  const auto stride = static_cast<std::size_t>(l.stride);
  const bool masked = !mask.empty();
  // No window has more values than a full one, so a sum above this bound means a mean above best,
  // whatever n turns out to be. Radius 1, stride 5 and best 0.2 give 9 * 5 * 0.2 = 9.
  const float bound =
      static_cast<float>((2 * r + 1) * (2 * r + 1)) * static_cast<float>(stride) * best;
  float sum = 0;
  std::uint64_t n = 0;
  for (std::int32_t j = -r; j <= r; ++j) {
    for (std::int32_t i = -r; i <= r; ++i) {
      const std::int64_t x = std::int64_t{tx} + i, y = std::int64_t{ty} + j;
      if (!l.inside(x, y))
        continue;
      const std::size_t t = l.index(x, y);
      if (masked && !mask[t])
        continue;
      const float *a = l.image.data() + t * stride;
      const float *b =
          l.image.data() + l.index(std::int64_t{sx} + i, std::int64_t{sy} + j) * stride;
      for (std::size_t k = 0; k < stride; ++k) {
        const float d = a[k] - b[k];
        sum += d * d;
      }
      n += stride;
    }
    if (!masked && sum > bound)
      return kNoDistance;
  }
  return n ? sum / static_cast<float>(n) : kNoDistance;
}

void recompute_patch_distances(const PatchFillLevel &l, const NearestNeighbourField &field,
                               std::vector<float> &distances) {
  const std::size_t pixels = l.target.size();
  distances.assign(pixels, kNoDistance);
  for_range(pixels, pixels, [&](std::size_t p) {
    if (!l.target[p])
      return;
    const auto x = static_cast<std::int32_t>(p % l.width),
               y = static_cast<std::int32_t>(p / l.width);
    distances[p] = patch_distance(l, x, y, field[p].x, field[p].y, kNoDistance);
  });
}

void patchmatch_chunk(const PatchFillLevel &l, const PatchMatchPass &pass, std::size_t k,
                      NearestNeighbourField &field, std::vector<float> &distances) {
  if (l.stopped())
    return;
  // Mixing in the chunk index gives a random sequence that does not depend on the thread running
  // the chunk.
  std::uint64_t h =
      (pass.counter << 40) ^ (k * 0x2545f4914f6cdd1dull) ^ pass.seed_base ^ kSplitMixGamma;
  const auto w = static_cast<std::int64_t>(l.width);
  const std::int64_t first = static_cast<std::int64_t>(k * kChunkRows);
  const std::int64_t last = std::min<std::int64_t>(first + kChunkRows, std::int64_t(l.height));
  const std::int64_t s = pass.odd ? -1 : 1;
  const auto try_candidate = [&](PatchPos &best, float &d, std::int64_t cx, std::int64_t cy,
                                 std::int64_t x, std::int64_t y) {
    if ((cx == best.x && cy == best.y) || !usable_source(l, cx, cy))
      return;
    const float c = patch_distance(l, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                   static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy), d);
    // d was also the cut-off for the distance, and a tie keeps the present match.
    if (c < d) {
      best = {static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)};
      d = c;
    }
  };
  for (std::int64_t q = 0; q < last - first; ++q) {
    const std::int64_t y = pass.odd ? last - 1 - q : first + q;
    for (std::int64_t col = 0; col < w; ++col) {
      const std::int64_t x = pass.odd ? w - 1 - col : col;
      const std::size_t p = l.index(x, y);
      if (!l.target[p])
        continue;
      PatchPos best = field[p];
      float d = distances[p];
      // The scan has already updated this neighbour. On an odd pass s is -1, so if (11, y) matches
      // (40, 7), pixel (10, y) tries (39, 7).
      if (l.inside(x - s, y)) {
        const PatchPos n = field[l.index(x - s, y)];
        try_candidate(best, d, std::int64_t{n.x} + s, n.y, x, y);
      }
      // Rows of other chunks are left out, since another thread may be writing them.
      if (y - s >= first && y - s < last) {
        const PatchPos n = field[l.index(x, y - s)];
        try_candidate(best, d, n.x, std::int64_t{n.y} + s, x, y);
      }
      // The reach halves around the current best, which may move between draws: radius 8 tries 8,
      // 4, 2 and 1. For j = 4 the span is 9, giving offsets from -4 to 4.
      for (std::int64_t j = pass.radius; j > 0; j /= 2) {
        const std::uint64_t u1 = splitmix_mix(h + kSplitMixGamma);
        h += 2 * kSplitMixGamma;
        const std::uint64_t u2 = splitmix_mix(h);
        const auto span = static_cast<std::uint64_t>(2 * j + 1);
        const std::int64_t ox = static_cast<std::int64_t>(u1 % span) - j;
        const std::int64_t oy = static_cast<std::int64_t>(u2 % span) - j;
        if (ox != 0 || oy != 0)
          try_candidate(best, d, std::int64_t{best.x} + ox, std::int64_t{best.y} + oy, x, y);
      }
      field[p] = best;
      distances[p] = d;
    }
  }
}

void patchmatch_pass(const PatchFillLevel &l, const PatchMatchPass &pass,
                     NearestNeighbourField &field, std::vector<float> &distances) {
  const auto h = static_cast<std::size_t>(l.height);
  // Rounds up, so 33 rows make 3 chunks, the last with a single row.
  const std::size_t chunks = (h + kChunkRows - 1) / kChunkRows;
  for_range(l.target.size(), chunks,
            [&](std::size_t k) { patchmatch_chunk(l, pass, k, field, distances); });
}

} // namespace algo
