/*
 * Refills the hole pixels of one level from a nearest-neighbour field. For each such pixel, the
 * patches centred within the level's radius propose a source pixel: patch_vote writes the weighted
 * mean of the proposals, while copy_best_sources copies the one with the smallest distance. Both
 * scan the rows, possibly in parallel, into per-row lists and write to the image once the lists
 * are complete. Field and distances are indexed by pixel, so they must cover the whole level.
 */
#include "algo/patch_fill_stages.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <cmath>

namespace algo {
namespace {

// Levels with fewer target entries than this run on the calling thread, without going to the pool.
constexpr std::size_t kSerialPixels = 16384;

// Collects row(y) for each row into the slot of that row. A run touches just its own slot, so the
// returned order follows y, however the rows are split among threads.
template <class Row> auto rows_in_order(const PatchFillLevel &l, Row row) {
  const auto h = static_cast<std::size_t>(l.height);
  std::vector<decltype(row(std::size_t{}))> lists(h);
  const auto run = [&](std::size_t y) { lists[y] = row(y); };
  if (l.target.size() < kSerialPixels) {
    for (std::size_t y = 0; y < h; ++y)
      run(y);
  } else {
    (void)base::parallel_bands(0, static_cast<std::int64_t>(h), 1,
                               [&](std::int64_t b, std::int64_t e) {
                                 for (std::int64_t y = b; y < e; ++y)
                                   run(static_cast<std::size_t>(y));
                               });
  }
  return lists;
}

// Picks the distance scale for the vote weights: the upper quartile of the finite distances where
// target is exactly 1. It returns 1 when there are none, and the 1e-6 floor keeps the later
// division by sigma away from zero when matches are perfect.
float vote_scale(const PatchFillLevel &l, std::span<const float> distances) {
  std::vector<float> gathered;
  const std::size_t n = std::min(l.target.size(), distances.size());
  for (std::size_t p = 0; p < n; ++p)
    if (l.target[p] == 1 && std::isfinite(distances[p]))
      gathered.push_back(distances[p]);
  if (gathered.empty())
    return 1.0f;
  // With 8 gathered distances the rank is min(7, 24 / 4) = 6, the seventh smallest.
  const std::size_t rank = std::min(gathered.size() - 1, 3 * gathered.size() / 4);
  std::nth_element(gathered.begin(), gathered.begin() + static_cast<std::ptrdiff_t>(rank),
                   gathered.end());
  return std::max(gathered[rank], 1e-6f);
}

struct Vote {
  std::size_t pixel;
  std::vector<float> value;
};

} // namespace

float patch_vote(PatchFillLevel &l, const NearestNeighbourField &field,
                 std::span<const float> distances, bool initial) {
  const float sigma = vote_scale(l, distances);
  const auto stride = static_cast<std::size_t>(l.stride);
  const std::int64_t r = l.radius;
  const auto row_votes = [&](std::size_t y) {
    std::vector<Vote> votes;
    // A row that starts after a stop gives no votes, but rows already gathered are still written
    // below.
    if (l.stopped() || r < 0)
      return votes;
    std::vector<float> acc(stride);
    for (std::size_t x = 0; x < l.width; ++x) {
      if (l.hole[l.index(std::int64_t(x), std::int64_t(y))] != 1)
        continue;
      std::fill(acc.begin(), acc.end(), 0.0f);
      float wsum = 0;
      for (std::int64_t dy = -r; dy <= r; ++dy)
        for (std::int64_t dx = -r; dx <= r; ++dx) {
          const std::int64_t qx = std::int64_t(x) + dx, qy = std::int64_t(y) + dy;
          if (!l.inside(qx, qy))
            continue;
          const std::size_t q = l.index(qx, qy);
          const float d = distances[q];
          if (!l.target[q] || !std::isfinite(d))
            continue;
          // The patch at q matches the one at field[q], so this pixel, at -dx from q, matches the
          // pixel at -dx from field[q]. With x = 10, dx = 2 and field[12].x = 40, the source
          // column is 38.
          const std::int64_t sx = std::int64_t{field[q].x} - dx, sy = std::int64_t{field[q].y} - dy;
          if (!l.inside(sx, sy))
            continue;
          // A distance equal to sigma weighs exp(-0.5), about 0.61. The 1e-8 floor keeps wsum
          // above zero when the exponential underflows, so a pixel with a usable proposal still
          // gets a vote.
          const float w = initial ? 1.0f : std::max(std::exp(-d / (2 * sigma)), 1e-8f);
          const float *src = l.image.data() + l.index(sx, sy) * stride;
          for (std::size_t k = 0; k < stride; ++k)
            acc[k] += w * src[k];
          wsum += w;
        }
      if (wsum > 0) {
        Vote v{l.index(std::int64_t(x), std::int64_t(y)), std::vector<float>(stride)};
        for (std::size_t k = 0; k < stride; ++k)
          v.value[k] = acc[k] / wsum;
        votes.push_back(std::move(v));
      }
    }
    return votes;
  };
  // The votes read the image, so they have to be complete before the loop below starts to
  // overwrite it.
  const auto lists = rows_in_order(l, row_votes);
  double change = 0;
  std::uint64_t count = 0;
  for (const auto &list : lists)
    for (const Vote &v : list) {
      float *px = l.image.data() + v.pixel * stride;
      // The change is measured over the channels, but the copy below writes the full stride,
      // including any samples beyond the channels.
      for (std::size_t c = 0; c < l.channels; ++c)
        change += std::fabs(double{v.value[c]} - px[c]);
      count += l.channels;
      std::copy(v.value.begin(), v.value.end(), px);
    }
  // The mean absolute change per channel sample, or 0 when no pixel received a vote.
  return count ? static_cast<float>(change / static_cast<double>(count)) : 0.0f;
}

std::vector<FillAssignment> copy_best_sources(PatchFillLevel &l, const NearestNeighbourField &field,
                                              std::span<const float> distances) {
  const std::int64_t r = l.radius;
  const auto row_best = [&](std::size_t y) {
    std::vector<FillAssignment> found;
    if (l.stopped() || r < 0)
      return found;
    for (std::size_t x = 0; x < l.width; ++x) {
      if (l.hole[l.index(std::int64_t(x), std::int64_t(y))] != 1)
        continue;
      bool any = false;
      FillAssignment best;
      for (std::int64_t dy = -r; dy <= r; ++dy)
        for (std::int64_t dx = -r; dx <= r; ++dx) {
          const std::int64_t qx = std::int64_t(x) + dx, qy = std::int64_t(y) + dy;
          if (!l.inside(qx, qy))
            continue;
          const std::size_t q = l.index(qx, qy);
          const float d = distances[q];
          if (!l.target[q] || !std::isfinite(d))
            continue;
          const std::int64_t sx = std::int64_t{field[q].x} - dx, sy = std::int64_t{field[q].y} - dy;
          // The strict comparison keeps the first of equal distances in scan order, dy before dx,
          // so ties resolve the same way on each run.
          if (!l.inside(sx, sy) || (any && !(d < best.distance)))
            continue;
          best = {l.index(std::int64_t(x), std::int64_t(y)), l.index(sx, sy), d};
          any = true;
        }
      if (any)
        found.push_back(best);
    }
    return found;
  };
  std::vector<FillAssignment> all;
  for (auto &list : rows_in_order(l, row_best))
    all.insert(all.end(), list.begin(), list.end());
  const auto stride = static_cast<std::size_t>(l.stride);
  // The copies run one after another in row order, which keeps the outcome independent of how the
  // search was split.
  for (const FillAssignment &a : all)
    std::copy_n(l.image.begin() + static_cast<std::ptrdiff_t>(a.source * stride), stride,
                l.image.begin() + static_cast<std::ptrdiff_t>(a.pixel * stride));
  return all;
}

} // namespace algo
