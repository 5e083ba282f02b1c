/*
 * Replaces samples of a target rectangle by the median of a disc around them, one channel at a
 * time, and can keep samples that are already close to that median. A rounded radius of 0 returns
 * the plain crop, 1 picks the middle of nine samples directly, and larger radii work on ranks. For
 * those, a padded channel is turned into integer ranks, a histogram counts the ranks inside the
 * window, and the window zigzags over the target so that each move exchanges only its edge
 * samples. The initial fill, the median index and the edge moves must all use the same half
 * widths, or the counts go wrong.
 */
#include "algo/image_sampling.hpp"
#include "algo/noise.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace algo {
namespace {

// Maps a float's bits to an unsigned key whose order is the IEEE total order.
std::uint32_t order_key(float v) noexcept {
  // Negative values have all bits inverted, since a larger magnitude must sort lower; the others
  // get the top bit set and land above them. So -0 maps to 0x7fffffff, just below +0 at
  // 0x80000000.
  const auto bits = std::bit_cast<std::uint32_t>(v);
  return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

bool total_less(float a, float b) noexcept { return order_key(a) < order_key(b); }

// The floating-point root is only a first guess. The two loops correct it to the exact floor,
// which conversion and rounding could miss by a little.
std::int64_t isqrt(std::int64_t n) noexcept {
  auto s = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
  while (s * s > n)
    --s;
  while ((s + 1) * (s + 1) <= n)
    ++s;
  return s;
}

// Half widths w(d) = floor(sqrt(r (r + 1) - d^2)) for d = -r .. r, at index d + r.
std::vector<std::int32_t> half_widths(std::int32_t r) {
  std::vector<std::int32_t> w;
  // Using r (r + 1) and not r * r keeps the root's argument at r or more, even at d = r. For r = 2
  // the limit is 6 and the half widths are 1, 2, 2, 2, 1, a window of 21 samples.
  const std::int64_t limit = std::int64_t{r} * (r + 1);
  for (std::int64_t d = -r; d <= r; ++d)
    w.push_back(static_cast<std::int32_t>(isqrt(limit - d * d)));
  return w;
}

std::int32_t rounded_radius(float radius) noexcept {
  // Written as a negated test so that NaN also gives 0.
  if (!(radius > 0))
    return 0;
  const float r = std::round(radius);
  return r >= 2147483647.0f ? std::numeric_limits<std::int32_t>::max()
                            : static_cast<std::int32_t>(r);
}

float sample_or_zero(const FloatImage &src, std::int64_t x, std::int64_t y, std::size_t c) {
  if (x < src.rect.x0 || x >= src.rect.x1 || y < src.rect.y0 || y >= src.rect.y1)
    return 0.0f;
  return src.data[src.index(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) + c];
}

// The threshold is in steps of 1/255: with 10, a sample within about 0.039 of the median is kept.
// A NaN difference fails the test and yields the median.
float dust_rule(float o, float median, bool dust, float threshold) noexcept {
  return dust && std::fabs(o - median) <= threshold / 255.0f ? o : median;
}

// Handles radius 1, where the disc is the full 3 by 3 square. Index 4 is the middle of the nine,
// and total_less gives NaNs a fixed place, which a plain less-than would not.
void median3(const FloatImage &src, const geom::IntRect &target, bool dust, float threshold,
             std::vector<float> &out) {
  const std::size_t c = src.channels;
  std::size_t p = 0;
  float window[9];
  for (std::int64_t y = target.y0; y < target.y1; ++y)
    for (std::int64_t x = target.x0; x < target.x1; ++x, ++p)
      for (std::size_t k = 0; k < c; ++k) {
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            window[n++] = sample_or_zero(src, x + dx, y + dy, k);
        std::nth_element(window, window + 4, window + 9, total_less);
        out[p * c + k] = dust_rule(sample_or_zero(src, x, y, k), window[4], dust, threshold);
      }
}

// The ranks of one channel over the padded region and the value each rank stands for.
struct Ranked {
  std::vector<std::uint32_t> rank;
  std::vector<float> value;
};

// If all the values are multiples of 1/255, the byte itself serves as the rank, so 0.2 gets rank
// 51 and no sort is needed. Otherwise the rank is the position among the sorted distinct keys, and
// the fallback overwrites ranks that the first loop had already stored.
Ranked rank_values(const std::vector<float> &values) {
  Ranked r;
  r.rank.resize(values.size());
  bool byte_exact = true;
  for (std::size_t i = 0; i < values.size() && byte_exact; ++i) {
    const float k = std::round(values[i] * 255.0f);
    byte_exact =
        k >= 0 && k <= 255 &&
        std::bit_cast<std::uint32_t>(k / 255.0f) == std::bit_cast<std::uint32_t>(values[i]);
    if (byte_exact)
      r.rank[i] = static_cast<std::uint32_t>(k);
  }
  if (byte_exact) {
    for (int k = 0; k < 256; ++k)
      r.value.push_back(static_cast<float>(k) / 255.0f);
    return r;
  }
  std::vector<std::uint32_t> keys(values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    keys[i] = order_key(values[i]);
  std::vector<std::uint32_t> distinct = keys;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  for (std::size_t i = 0; i < values.size(); ++i)
    r.rank[i] = static_cast<std::uint32_t>(
        std::lower_bound(distinct.begin(), distinct.end(), keys[i]) - distinct.begin());
  r.value.resize(distinct.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    r.value[r.rank[i]] = values[i];
  return r;
}

// Fine and coarse rank counts of the window with a median pointer that follows the window.
class RankHistogram {
public:
  // The bucket size is a power of two above the square root of the rank count, so 256 ranks give 8
  // buckets of 32. The member order matters: bucket_ must be declared before coarse_, whose size
  // depends on it.
  RankHistogram(std::size_t ranks, std::int64_t median_index)
      : bucket_(std::size_t{1} << std::bit_width(std::max<std::size_t>(
                    static_cast<std::size_t>(std::sqrt(static_cast<double>(ranks))), 1))),
        fine_(ranks, 0), coarse_((ranks + bucket_ - 1) / bucket_, 0), m_(median_index) {}

  void add(std::uint32_t q) noexcept {
    ++fine_[q];
    ++coarse_[q / bucket_];
    if (q < e_)
      ++g_;
  }
  void remove(std::uint32_t q) noexcept {
    --fine_[q];
    --coarse_[q / bucket_];
    if (q < e_)
      --g_;
  }

  // Returns the rank of the sample at sorted position m_, counted from 0. It first moves e_ down
  // until at most m_ samples lie below it, then up until the samples at e_ pass that position,
  // skipping whole buckets where that cannot overshoot. The window must hold more than m_ samples,
  // or the upward search runs off the end. Starting at the previous answer keeps the walk short
  // when the window changes little.
  std::uint32_t median() noexcept {
    while (g_ > m_) {
      if (e_ % bucket_ == 0 && g_ - coarse_[e_ / bucket_ - 1] > m_) {
        g_ -= coarse_[e_ / bucket_ - 1];
        e_ -= static_cast<std::uint32_t>(bucket_);
      } else {
        --e_;
        g_ -= fine_[e_];
      }
    }
    for (;;) {
      if (e_ % bucket_ == 0 && e_ / bucket_ < coarse_.size() && g_ + coarse_[e_ / bucket_] <= m_) {
        g_ += coarse_[e_ / bucket_];
        e_ += static_cast<std::uint32_t>(bucket_);
      } else if (g_ + fine_[e_] > m_) {
        return e_;
      } else {
        g_ += fine_[e_];
        ++e_;
      }
    }
  }

private:
  std::size_t bucket_;
  std::vector<std::int64_t> fine_, coarse_;
  std::int64_t m_;
  // The invariant is that g_ counts the window samples with a rank below e_. Both add and remove
  // uphold it, so they may be called in any order between two calls of median.
  std::uint32_t e_ = 0;
  std::int64_t g_ = 0;
};

// Holds references only, so the image, target and half widths must outlive the job.
struct ChannelJob {
  const FloatImage &src;
  const geom::IntRect &target;
  std::int32_t r;
  const std::vector<std::int32_t> &w;
  std::int64_t window_size;
  bool dust;
  float threshold;
};

void median_channel(const ChannelJob &job, std::size_t k, std::vector<float> &out) {
  const std::int64_t r = job.r;
  const std::int64_t tw = job.target.width(), th = job.target.height();
  // Padding by r on each side lets the window lookups below go without bounds checks.
  const std::int64_t pw = tw + 2 * r, ph = th + 2 * r;
  std::vector<float> values(static_cast<std::size_t>(pw * ph));
  for (std::int64_t y = 0; y < ph; ++y)
    for (std::int64_t x = 0; x < pw; ++x)
      values[static_cast<std::size_t>(y * pw + x)] =
          sample_or_zero(job.src, job.target.x0 - r + x, job.target.y0 - r + y, k);
  const Ranked ranked = rank_values(values);
  const auto at = [&](std::int64_t x, std::int64_t y) {
    return ranked.rank[static_cast<std::size_t>((y + r) * pw + (x + r))];
  };
  const auto half = [&](std::int64_t d) { return job.w[static_cast<std::size_t>(d + r)]; };
  RankHistogram hist(ranked.value.size(), job.window_size / 2);
  for (std::int64_t dy = -r; dy <= r; ++dy)
    for (std::int64_t dx = -half(dy); dx <= half(dy); ++dx)
      hist.add(at(dx, dy));
  const std::size_t c = job.src.channels;
  std::int64_t cx = 0;
  for (std::int64_t cy = 0; cy < th; ++cy) {
    if (cy > 0) {
      // Moving down one row drops the top sample of each column and adds the one below its bottom.
      // The row table serves for columns too, because the disc is symmetric in x and y.
      for (std::int64_t dx = -r; dx <= r; ++dx) {
        hist.remove(at(cx + dx, cy - 1 - half(dx)));
        hist.add(at(cx + dx, cy + half(dx)));
      }
    }
    // Even rows run right and odd rows left, so cx is already in place when the next row starts
    // and the histogram never has to be rebuilt.
    const bool rightward = cy % 2 == 0;
    for (std::int64_t step = 0; step < tw; ++step) {
      if (step > 0) {
        const std::int64_t from = cx;
        cx += rightward ? 1 : -1;
        for (std::int64_t dy = -r; dy <= r; ++dy) {
          const std::int64_t leave = rightward ? from - half(dy) : from + half(dy);
          const std::int64_t enter = rightward ? cx + half(dy) : cx - half(dy);
          hist.remove(at(leave, cy + dy));
          hist.add(at(enter, cy + dy));
        }
      }
      const float median = ranked.value[hist.median()];
      const float o = values[static_cast<std::size_t>((cy + r) * pw + (cx + r))];
      out[static_cast<std::size_t>(cy * tw + cx) * c + k] =
          dust_rule(o, median, job.dust, job.threshold);
    }
  }
}

} // namespace

// Lists the same disc as half_widths, as offsets ordered row by row.
std::vector<DiscOffset> disc_offsets(std::int32_t r) {
  std::vector<DiscOffset> offsets;
  const std::int64_t limit = std::int64_t{r} * (r + 1);
  for (std::int32_t dy = -r; dy <= r; ++dy)
    for (std::int32_t dx = -r; dx <= r; ++dx)
      if (std::int64_t{dx} * dx + std::int64_t{dy} * dy <= limit)
        offsets.push_back({dx, dy});
  return offsets;
}

std::vector<float> median_dust_scratches(const FloatImage &source, const geom::IntRect &target,
                                         float radius, bool dust, float threshold) {
  const std::int32_t r = rounded_radius(radius);
  std::vector<float> out = float_image_crop(source, target);
  if (r == 0 || out.empty())
    return out;
  if (r == 1) {
    median3(source, target, dust, threshold, out);
    return out;
  }
  const std::vector<std::int32_t> w = half_widths(r);
  std::int64_t n = 0;
  // An odd number of rows, each of odd length, gives an odd total, so the window has a single
  // middle sample.
  for (const std::int32_t half : w)
    n += 2 * std::int64_t{half} + 1;
  const ChannelJob job{source, target, r, w, n, dust, threshold};
  for (std::size_t k = 0; k < source.channels; ++k)
    median_channel(job, k, out);
  return out;
}

} // namespace algo
