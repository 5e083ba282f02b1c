/*
 * Finds the whole-pixel shift that lines the moving luma image up with the reference, judged by
 * normalised correlation. Both images are halved step by step into a pyramid, a wide range of
 * shifts is scored at the coarsest level, and the best few are followed down to full size, where
 * the highest correlation wins. score_shift does the measuring at each level and counts only
 * pixels whose weight is above 0.5 in both images. A shift (dx, dy) pairs reference pixel (x, y)
 * with moving pixel (x - dx, y - dy).
 */
#include "algo/align_translation.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace algo {
namespace {

// Each output pixel is the mean of the usable pixels in its 2 x 2 block, so masked pixels do not
// bleed into the coarser level. An odd last row or column is dropped: width 5 gives 2 columns
// covering 0 to 3.
LumaImage half_size(const LumaImage &image) {
  LumaImage out;
  out.width = std::max<std::uint32_t>(1, image.width / 2);
  out.height = std::max<std::uint32_t>(1, image.height / 2);
  out.luma.assign(std::size_t(out.width) * out.height, 0.0f);
  out.weight.assign(out.luma.size(), 0.0f);
  (void)base::parallel_bands(0, out.height, 16, [&](std::int64_t y0, std::int64_t y1) {
    for (std::int64_t y = y0; y < y1; ++y)
      for (std::uint32_t x = 0; x < out.width; ++x) {
        float sum = 0, weight = 0;
        for (std::uint32_t j = 0; j < 2; ++j)
          for (std::uint32_t i = 0; i < 2; ++i) {
            // The clamp matters for a side of one pixel, where the output is still one pixel wide
            // and 2 * x + 1 would run past the end.
            const std::uint32_t sx = std::min(image.width - 1, 2 * x + i);
            const std::uint32_t sy = std::min(image.height - 1, std::uint32_t(2 * y + j));
            const std::size_t at = std::size_t(sy) * image.width + sx;
            const float w = image.weight[at] > 0.5f ? 1.0f : 0.0f;
            sum += image.luma[at] * w;
            weight += w;
          }
        const std::size_t at = std::size_t(y) * out.width + x;
        out.luma[at] = weight > 0 ? sum / weight : 0.0f;
        // At least two of the four samples must be usable, otherwise the coarse pixel is masked
        // out.
        out.weight[at] = weight >= 2 ? 1.0f : 0.0f;
      }
  });
  return out;
}

struct Score {
  // Lies below the -1 given to flat overlaps, so a shift with at least one shared pixel replaces a
  // default score in refine.
  double correlation = -2;
  double rms = 0;
  std::uint64_t overlap = 0;
  bool detailed = false;
};

// Running totals from which means, variances, covariance and RMS difference all follow, so one
// pass over the pixels is enough and bands can be summed apart and merged.
struct Sums {
  double a = 0, b = 0, aa = 0, bb = 0, ab = 0;
  std::uint64_t n = 0;
  void add(const Sums &o) { a += o.a, b += o.b, aa += o.aa, bb += o.bb, ab += o.ab, n += o.n; }
};

// Columns are clipped here, but the caller must already have clipped y0..y1 so that y - dy is a
// row of the moving image. With both widths 100 and dx = 10, x runs from 10 to 99 and reads moving
// columns 0 to 89.
void accumulate_rows(const LumaImage &ref, const LumaImage &mov, std::int32_t dx, std::int32_t dy,
                     std::int64_t y0, std::int64_t y1, Sums &sums) {
  const std::int64_t x0 = std::max<std::int64_t>(0, dx);
  const std::int64_t x1 = std::min<std::int64_t>(ref.width, std::int64_t(mov.width) + dx);
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::int64_t my = y - dy;
    for (std::int64_t x = x0; x < x1; ++x) {
      const std::size_t ra = std::size_t(y) * ref.width + std::size_t(x);
      const std::size_t ma = std::size_t(my) * mov.width + std::size_t(x - dx);
      if (ref.weight[ra] <= 0.5f || mov.weight[ma] <= 0.5f)
        continue;
      const double a = ref.luma[ra], b = mov.luma[ma];
      sums.a += a, sums.b += b, sums.aa += a * a, sums.bb += b * b, sums.ab += a * b;
      ++sums.n;
    }
  }
}

Score score_shift(const LumaImage &ref, const LumaImage &mov, std::int32_t dx, std::int32_t dy,
                  bool parallel) {
  const std::int64_t y0 = std::max<std::int64_t>(0, dy);
  const std::int64_t y1 = std::min<std::int64_t>(ref.height, std::int64_t(mov.height) + dy);
  Sums sums;
  if (y1 > y0) {
    if (parallel) {
      std::mutex lock;
      (void)base::parallel_bands(y0, y1, 32, [&](std::int64_t b0, std::int64_t b1) {
        // Each band fills its own totals and takes the lock only to merge them, so the pixel loop
        // runs without contention.
        Sums part;
        accumulate_rows(ref, mov, dx, dy, b0, b1, part);
        const std::lock_guard guard(lock);
        sums.add(part);
      });
    } else {
      accumulate_rows(ref, mov, dx, dy, y0, y1, sums);
    }
  }
  Score score;
  score.overlap = sums.n;
  if (sums.n == 0)
    return score;
  const double n = double(sums.n);
  // Mean of squares minus squared mean; rounding can push this slightly below zero for flat data,
  // hence the clamp.
  const double va = std::max(0.0, sums.aa / n - (sums.a / n) * (sums.a / n));
  const double vb = std::max(0.0, sums.bb / n - (sums.b / n) * (sums.b / n));
  // Both images need a standard deviation of at least 1/255 in the overlap. Below that the
  // correlation would be mostly noise or a division by zero, so the score becomes -1.
  const double floor = (1.0 / 255) * (1.0 / 255);
  score.detailed = va >= floor && vb >= floor;
  const double cov = sums.ab / n - (sums.a / n) * (sums.b / n);
  score.correlation = score.detailed ? cov / std::sqrt(va * vb) : -1;
  score.rms = std::sqrt(std::max(0.0, (sums.aa - 2 * sums.ab + sums.bb) / n));
  return score;
}

bool better(const Score &a, const Score &b) { return a.correlation > b.correlation; }

constexpr std::size_t candidates_refined = 8;

struct Candidate {
  Score score;
  std::int32_t dx = 0, dy = 0;
};

// The best shift within one pixel of twice the coarser level's.
Candidate refine(const LumaImage &ref, const LumaImage &mov, const Candidate &coarse) {
  // If no tried shift overlaps, the result keeps its default score, whose detailed flag is false,
  // and estimate_translation rejects it.
  Candidate best{Score{}, 2 * coarse.dx, 2 * coarse.dy};
  // A coarse shift of 5 stands for about 10 here, so 9, 10 and 11 are tried on each axis, nine
  // shifts in all.
  const std::int32_t cx = 2 * coarse.dx, cy = 2 * coarse.dy;
  for (std::int32_t dy = cy - 1; dy <= cy + 1; ++dy)
    for (std::int32_t dx = cx - 1; dx <= cx + 1; ++dx) {
      const Score score = score_shift(ref, mov, dx, dy, true);
      if (score.overlap > 0 && better(score, best.score))
        best = {score, dx, dy};
    }
  return best;
}

} // namespace

std::optional<TranslationEstimate>
estimate_translation(const LumaImage &reference, const LumaImage &moving, double min_correlation) {
  if (reference.width == 0 || reference.height == 0 || moving.width != reference.width ||
      moving.height != reference.height)
    return std::nullopt;
  std::vector<std::pair<LumaImage, LumaImage>> levels;
  levels.emplace_back(reference, moving);
  // A 1000 x 500 pair is halved four times, to 62 x 31. The second condition stops long, thin
  // images from losing their short side.
  while (std::max(levels.back().first.width, levels.back().first.height) > 64 &&
         std::min(levels.back().first.width, levels.back().first.height) > 8)
    levels.emplace_back(half_size(levels.back().first), half_size(levels.back().second));

  // The best few coarse shifts are all refined: a repetitive pattern can give a false peak
  // at the coarsest level that only finer levels tell apart.
  const LumaImage &coarse_ref = levels.back().first;
  // At least a quarter of the coarse area must be shared, since a thin strip of overlap can
  // correlate well by chance.
  const std::uint64_t min_overlap =
      std::max<std::uint64_t>(1, std::uint64_t(coarse_ref.width) * coarse_ref.height / 4);
  const std::int32_t rx = std::int32_t(coarse_ref.width) * 3 / 4;
  const std::int32_t ry = std::int32_t(coarse_ref.height) * 3 / 4;
  std::vector<Candidate> candidates;
  for (std::int32_t dy = -ry; dy <= ry; ++dy)
    for (std::int32_t dx = -rx; dx <= rx; ++dx) {
      const Score score = score_shift(coarse_ref, levels.back().second, dx, dy, false);
      if (score.overlap >= min_overlap && score.detailed)
        candidates.push_back({score, dx, dy});
    }
  const std::size_t kept = std::min<std::size_t>(candidates_refined, candidates.size());
  std::partial_sort(
      candidates.begin(), candidates.begin() + std::ptrdiff_t(kept), candidates.end(),
      [](const Candidate &a, const Candidate &b) { return better(a.score, b.score); });
  candidates.resize(kept);
  for (Candidate &candidate : candidates)
    for (std::size_t level = levels.size() - 1; level-- > 0;)
      candidate = refine(levels[level].first, levels[level].second, candidate);
  if (candidates.empty())
    return std::nullopt;
  // The arguments are swapped because max_element expects a less-than, while better means greater.
  const Candidate &chosen = *std::max_element(
      candidates.begin(), candidates.end(),
      [](const Candidate &a, const Candidate &b) { return better(b.score, a.score); });
  const Score &best = chosen.score;
  const std::int32_t bx = chosen.dx, by = chosen.dy;
  // Tested again because the detail check above was made at the coarsest level, and refinement
  // replaced that score.
  if (!best.detailed || best.correlation < min_correlation)
    return std::nullopt;
  return TranslationEstimate{bx, by, best.overlap, best.correlation, best.rms};
}

} // namespace algo
