/*
 * Repaints the hole pixels as weighted means of the samples that overlapping matched patches place
 * on them. vote takes a scale from the distances, weigh_row turns every usable match into a
 * weight, a source index and an optional gain and bias, and vote_row gathers them for each hole
 * pixel. All weights must exist before gathering starts, since one pixel draws on up to 2r + 1
 * rows of the domain. The results wait in a buffer, because the patches are read from the same
 * image that is finally written.
 */
#include "inpaint_level.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <cmath>

namespace algo::inpaint {
namespace {

// The 75th percentile of the finite distances of the searched pixels, the scale the weights
// adapt to; 1 without any.
float weight_scale(const Level &level, const Field &field) {
  std::vector<float> finite;
  for (std::size_t d = 0; d < field.distances.size(); ++d)
    if (level.search[d] && std::isfinite(field.distances[d]))
      finite.push_back(field.distances[d]);
  if (finite.empty())
    return 1;
  const std::size_t n = finite.size();
  // With 8 values k is 6, the seventh smallest; with a single value it is 0.
  const std::size_t k = std::min(n - 1, 3 * n / 4);
  // Only the element at k is in its sorted place afterwards, which is all that is needed and
  // cheaper than a full sort.
  std::nth_element(finite.begin(), finite.begin() + static_cast<std::ptrdiff_t>(k), finite.end());
  // The floor keeps the later division by the scale defined when the distances are all zero.
  return std::max(finite[k], 0.000001f);
}

// The arrays share the domain_at index. weigh_row fills only its own row, so rows can be weighed
// in parallel.
struct Votes {
  std::vector<float> weights;        // per domain pixel; 0 takes no part
  std::vector<std::int64_t> sources; // linear index of each pixel's match
  std::vector<GainBias> gain_bias;   // `channels` per domain pixel, in gain mode
};

void weigh_row(const Level &level, const Field &field, float scale, std::int64_t y, Votes &votes) {
  // m is limited to the eight entries of the sums array, while c remains the stride of gain_bias.
  // Channels past the eighth keep the default GainBias.
  const std::size_t m = std::min<std::size_t>(static_cast<std::size_t>(level.channels), 8);
  const auto c = static_cast<std::size_t>(level.channels);
  for (std::int64_t x = level.domain.x0; x < level.domain.x1; ++x) {
    const std::size_t d = level.domain_at(x, y);
    const float distance = field.distances[d];
    if (!level.search[d] || !std::isfinite(distance))
      continue;
    const Match match = field.matches[d];
    // A distance equal to the scale weighs exp(-0.5), about 0.61, and one four times as large
    // exp(-2), about 0.14. The floor keeps a very poor match above 0, the value that means no part
    // in the vote.
    votes.weights[d] = std::max(std::exp(-distance / (scale + scale)), 1e-8f);
    votes.sources[d] = std::int64_t{match.y} * level.width + match.x;
    if (level.colour.plain())
      continue;
    std::array<PatchSums, kMaxGainChannels> sums{};
    // When no pixel pair was compared there is nothing to fit, and the defaults set in vote stay.
    const std::size_t n = patch_sums(level, x, y, match.x, match.y, std::span(sums.data(), m));
    for (std::size_t k = 0; n > 0 && k < m; ++k)
      votes.gain_bias[d * c + k] = fit_gain_bias(level.colour, static_cast<float>(n), sums[k].t,
                                                 sums[k].tt, sums[k].s, sums[k].ss);
  }
}

// The voted samples of one row of the hole box into `out` (channels per box pixel), flagged
// where some weighted patch covers the pixel.
void vote_row(const Level &level, const Votes &votes, std::int64_t y, std::span<float> out,
              std::span<std::uint8_t> written, std::span<float> sum) {
  const std::int64_t r = level.radius;
  const auto c = static_cast<std::size_t>(level.channels);
  const bool gain = !level.colour.plain();
  for (std::int64_t x = level.hole.x0; x < level.hole.x1; ++x) {
    if (level.labels[level.at(x, y)] != pixel_label::hole)
      continue;
    std::fill(sum.begin(), sum.end(), 0.0f);
    float total = 0;
    // The patches covering (x, y) are those centred within r of it. Clipping to the image is
    // enough, since the domain is the hole box grown by r and clipped the same way.
    for (std::int64_t cy = std::max<std::int64_t>(y - r, 0);
         cy <= std::min<std::int64_t>(y + r, level.height - 1); ++cy)
      for (std::int64_t cx = std::max<std::int64_t>(x - r, 0);
           cx <= std::min<std::int64_t>(x + r, level.width - 1); ++cx) {
        const std::size_t d = level.domain_at(cx, cy);
        const float w = votes.weights[d];
        if (w == 0)
          continue;
        // Takes the pixel at the same offset from the match as (x, y) has from the patch centre.
        // If centre (10, 10) matched (40, 25), pixel (12, 9) reads (42, 24). A match on a source
        // centre has its whole window inside the image, so the index stays in range.
        const auto from =
            static_cast<std::size_t>(votes.sources[d] + (y - cy) * level.width + (x - cx));
        const float *sample = level.image.data() + from * c;
        for (std::size_t k = 0; k < c; ++k) {
          const GainBias gb = gain ? votes.gain_bias[d * c + k] : GainBias{};
          sum[k] += w * (gb.gain * sample[k] + gb.bias);
        }
        total += w;
      }
    // Written as a negation so that a NaN total is refused too. The pixel then stays unflagged and
    // keeps its previous colour.
    if (!(total > 0))
      continue;
    const auto i = static_cast<std::size_t>(x - level.hole.x0);
    for (std::size_t k = 0; k < c; ++k)
      out[i * c + k] = sum[k] / total;
    written[i] = 1;
  }
}

} // namespace

void vote(Level &level, const Field &field) {
  if (level.stopped())
    return;
  const float scale = weight_scale(level, field);
  const std::size_t domain = field.distances.size();
  const auto c = static_cast<std::size_t>(level.channels);
  // Sized from the field, which must therefore hold one entry per domain pixel.
  Votes votes{std::vector<float>(domain, 0.0f), std::vector<std::int64_t>(domain, 0), {}};
  if (!level.colour.plain())
    votes.gain_bias.assign(domain * c, GainBias{});
  (void)base::parallel_bands(level.domain.y0, level.domain.y1, 1,
                             [&](std::int64_t y0, std::int64_t y1) {
                               for (std::int64_t y = y0; y < y1; ++y)
                                 weigh_row(level, field, scale, y, votes);
                             });
  const auto box_width = static_cast<std::size_t>(level.hole.width());
  const auto box_pixels = box_width * static_cast<std::size_t>(level.hole.height());
  std::vector<float> buffer(box_pixels * c, 0.0f);
  std::vector<std::uint8_t> written(box_pixels, 0);
  (void)base::parallel_bands(
      level.hole.y0, level.hole.y1, 1, [&](std::int64_t y0, std::int64_t y1) {
        // One scratch array serves all rows of a band; vote_row clears it for each pixel.
        std::vector<float> sum(c);
        for (std::int64_t y = y0; y < y1; ++y) {
          // A skipped row leaves its written flags at 0, so after a cancel its hole pixels keep
          // their old colours.
          if (level.stopped())
            continue;
          const auto row = static_cast<std::size_t>(y - level.hole.y0);
          // Each row gets its own slice of the buffer and the flags, so bands never write to the
          // same element.
          vote_row(level, votes, y, std::span(buffer).subspan(row * box_width * c, box_width * c),
                   std::span(written).subspan(row * box_width, box_width), sum);
        }
      });
  // Every vote above read the image as it was; only now is it written.
  for (std::size_t i = 0; i < box_pixels; ++i) {
    if (!written[i])
      continue;
    // An empty hole box gives no pixels, so the loop body never divides by a zero width.
    const std::int64_t x = level.hole.x0 + static_cast<std::int64_t>(i % box_width);
    const std::int64_t y = level.hole.y0 + static_cast<std::int64_t>(i / box_width);
    std::copy_n(buffer.data() + i * c, c, level.image.data() + level.at(x, y) * c);
  }
}

} // namespace algo::inpaint
