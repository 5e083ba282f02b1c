/*
 * Fills the masked pixels of an image with content from its unmasked part, working from a coarse
 * copy up to the full size. Each level keeps a field that gives every target pixel a source
 * position: the coarsest level gets it from onion_peel, each finer one inherits it from the level
 * before. iterate_level then alternates searching for better sources with voting, and the finest
 * level alone goes on through finish_level. Its colours are written into the masked pixels of a
 * copy of the input. Cancellation is polled between steps and ends the run without an image.
 */
#include "algo/nonlocal_fill.hpp"

#include "algo/patch_fill_stages.hpp"
#include "algo/patch_match.hpp"

#include <algorithm>
#include <cmath>

namespace algo {
namespace {

// Besides sizes that match without overflow, the mask must hold at least one value of exactly 1;
// otherwise the caller hands the image back unchanged.
bool inputs_fit(std::uint64_t w, std::uint64_t h, std::uint64_t c, std::size_t image,
                std::span<const std::uint8_t> mask) {
  std::uint64_t pixels = 0, samples = 0;
  if (__builtin_mul_overflow(w, h, &pixels) || c == 0 || mask.size() != pixels ||
      __builtin_mul_overflow(pixels, c, &samples) || samples != image)
    return false;
  return std::find(mask.begin(), mask.end(), std::uint8_t{1}) != mask.end();
}

// Gathers a pyramid level with its derived masks. The level keeps a pointer to control, so control
// must outlive it. Each pixel takes channels + 2 floats: the colours, then two texture features.
PatchFillLevel make_level(const PatchPyramidLevel &p, std::size_t channels, std::int32_t r,
                          const PatchFillControl &control, PatchSources sources) {
  const auto w = static_cast<std::size_t>(p.width), h = static_cast<std::size_t>(p.height);
  return {p.features,
          std::move(sources.valid),
          std::move(sources.list),
          patch_target_region(w, h, p.hole, r),
          p.hole,
          &control,
          p.width,
          p.height,
          channels + 2,
          channels,
          r};
}

// The field inherited from the coarser level: the matching child of the parent's source, its
// top-left child, or a random source.
void inherit_field(const PatchFillLevel &l, const NearestNeighbourField &coarse,
                   std::uint64_t coarse_width, NearestNeighbourField &field, std::uint64_t &state) {
  const std::size_t count = std::max<std::size_t>(l.sources.size(), 1);
  for (std::size_t p = 0; p < l.target.size(); ++p) {
    if (l.target[p] != 1)
      continue;
    const std::uint64_t x = p % l.width, y = p / l.width;
    // Coarse sizes round up, so halving stays in range even in an odd last column. Pixel (5, 3)
    // reads parent (2, 1); if that points at (7, 4), the candidates are (15, 9), which keeps the
    // pixel's parity, and then (14, 8).
    const PatchPos parent = coarse[(y / 2) * coarse_width + x / 2];
    const std::int64_t c1x = 2 * std::int64_t{parent.x} + std::int64_t(x % 2);
    const std::int64_t c1y = 2 * std::int64_t{parent.y} + std::int64_t(y % 2);
    const std::int64_t c2x = 2 * std::int64_t{parent.x}, c2y = 2 * std::int64_t{parent.y};
    const auto usable = [&](std::int64_t cx, std::int64_t cy) {
      return cx >= 0 && cy >= 0 && l.inside(cx, cy) && l.valid_source[l.index(cx, cy)] == 1;
    };
    if (usable(c1x, c1y)) {
      field[p] = {static_cast<std::int32_t>(c1x), static_cast<std::int32_t>(c1y)};
    } else if (usable(c2x, c2y)) {
      field[p] = {static_cast<std::int32_t>(c2x), static_cast<std::int32_t>(c2y)};
    } else {
      // count is at least 1, so the modulo is defined even for an empty source list, where the
      // default position is used.
      const auto i = static_cast<std::size_t>(splitmix_next(state) % count);
      field[p] = i < l.sources.size() ? l.sources[i] : PatchPos{};
    }
  }
}

// Search and vote until the change falls below the threshold; false when cancelled.
bool iterate_level(PatchFillLevel &l, NearestNeighbourField &field, std::vector<float> &distances,
                   const PatchFillParams &params, std::uint64_t i, bool coarsest) {
  const std::uint64_t iterations = std::max<std::uint64_t>(params.em_iterations, 1);
  const std::uint64_t passes = std::max<std::uint64_t>(params.search_passes, 1);
  const auto longest = static_cast<std::int32_t>(
      std::min<std::uint64_t>(std::max(l.width, l.height), static_cast<std::uint64_t>(INT32_MAX)));
  for (std::uint64_t e = 0; e < iterations; ++e) {
    if (l.stopped())
      return false;
    // Stored distances predate the latest vote, so they are measured afresh before the search
    // compares against them.
    recompute_patch_distances(l, field, distances);
    // The first round, and every round on the coarsest level, gets a radius as long as the level's
    // longer side. Later rounds stay nearer to the current match: 56 pixels for a patch radius of
    // 3.
    const std::int32_t radius = e == 0 || coarsest ? longest : std::min(longest, 16 * l.radius + 8);
    for (std::uint64_t j = 0; j < passes; ++j) {
      if (l.stopped())
        return false;
      const std::uint64_t c = e * params.search_passes + j;
      // Spacing the levels by 1000 keeps the seeds of different levels and rounds apart for up to
      // 1000 rounds.
      patchmatch_pass(l, {radius, c % 2 == 1, i * 1000 + params.seed + e, c}, field, distances);
    }
    if (l.stopped())
      return false;
    const float change = patch_vote(l, field, distances, false);
    // Tested before the threshold, so that the change from a cancelled vote is not taken for
    // convergence.
    if (l.stopped())
      return false;
    if (change < params.change_threshold)
      break;
  }
  return true;
}

bool finish_level(PatchFillLevel &l, const NearestNeighbourField &field,
                  std::vector<float> &distances, float feature_scale) {
  // The last vote came after the last search, so distances are refreshed before sources are
  // chosen. One assignment then drives both the boundary blend and the seam correction.
  recompute_patch_distances(l, field, distances);
  const std::vector<FillAssignment> assigned = copy_best_sources(l, field, distances);
  if (l.stopped())
    return false;
  blend_fill_boundary(l, assigned, feature_scale);
  if (l.stopped())
    return false;
  correct_seam_gradients(l, assigned, feature_scale);
  return !l.stopped();
}

} // namespace

PatchFillOutcome nonlocal_patch_fill(std::uint64_t width, std::uint64_t height,
                                     std::uint64_t channels, std::span<const float> image,
                                     std::span<const std::uint8_t> mask,
                                     const PatchFillParams &params,
                                     const PatchFillControl &control) {
  if (!inputs_fit(width, height, channels, image.size(), mask))
    return PatchFillFilled{{image.begin(), image.end()}};
  const auto c = static_cast<std::size_t>(channels);
  // A radius of 0 counts as 1, as it does in build_patch_pyramid. Both must agree, because the
  // pyramid checks its coarser levels for sources with this radius.
  const std::uint64_t radius = params.patch_radius == 0 ? 1 : params.patch_radius;
  const auto r = static_cast<std::int32_t>(std::min<std::uint64_t>(radius, INT32_MAX));
  auto pyramid =
      build_patch_pyramid(static_cast<std::size_t>(width), static_cast<std::size_t>(height), c,
                          image, mask, radius, params.texture_weight, control);
  if (!pyramid)
    return PatchFillCancelled{};
  const float feature_scale = std::sqrt(params.texture_weight > 0 ? params.texture_weight : 0.0f);
  std::uint64_t total = 0, done = 0;
  for (const PatchPyramidLevel &p : *pyramid)
    total += p.width * p.height;
  NearestNeighbourField coarse;
  std::uint64_t coarse_width = 0;
  std::vector<float> finest;
  for (std::size_t i = pyramid->size(); i-- > 0;) {
    const PatchPyramidLevel &pl = (*pyramid)[i];
    if (control.stopped())
      return PatchFillCancelled{};
    PatchSources sources = patch_source_centres(static_cast<std::size_t>(pl.width),
                                                static_cast<std::size_t>(pl.height), pl.hole, r);
    // build_patch_pyramid keeps no coarser level without sources, so this can end the run only at
    // full size.
    if (sources.list.empty())
      return PatchFillNoSource{};
    PatchFillLevel level = make_level(pl, c, r, control, std::move(sources));
    const std::size_t pixels = level.target.size();
    NearestNeighbourField field(pixels);
    std::vector<float> distances(pixels, kNoDistance);
    // The level index gives each level its own starting state, while equal seeds repeat the same
    // run.
    std::uint64_t state = (std::uint64_t{i} << 20) ^ params.seed ^ kSplitMixGamma;
    const bool coarsest = i + 1 == pyramid->size();
    if (coarsest) {
      if (!onion_peel(level, field, params.seed, state))
        return PatchFillCancelled{};
    } else {
      inherit_field(level, coarse, coarse_width, field, state);
      // Nothing has been measured on this level yet, so all target pixels enter the opening vote
      // with the same distance of 0 and the rest keep kNoDistance. The vote reads the field, so it
      // must follow inherit_field.
      for (std::size_t p = 0; p < pixels; ++p)
        if (level.target[p])
          distances[p] = 0.0f;
      (void)patch_vote(level, field, distances, true);
    }
    if (!iterate_level(level, field, distances, params, i, coarsest))
      return PatchFillCancelled{};
    if (i == 0 && !finish_level(level, field, distances, feature_scale))
      return PatchFillCancelled{};
    // Progress is weighted by pixel count: levels of 100 x 80 and 50 x 40 report 0.2 after the
    // coarse one and 1 after the fine one.
    done += pl.width * pl.height;
    base::report(
        control.progress,
        std::min(static_cast<float>(done) / static_cast<float>(std::max<std::uint64_t>(total, 1)),
                 1.0f));
    // Moved only here, since finish_level still reads the field above.
    coarse = std::move(field);
    coarse_width = pl.width;
    if (i == 0)
      finest = std::move(level.image);
  }
  std::vector<float> out(image.begin(), image.end());
  const std::size_t stride = c + 2;
  // Unmasked pixels keep their exact input values. The level stores c + 2 floats per pixel and the
  // output c, hence the two strides.
  for (std::size_t p = 0; p < mask.size(); ++p)
    if (mask[p])
      std::copy_n(finest.begin() + static_cast<std::ptrdiff_t>(p * stride), c,
                  out.begin() + static_cast<std::ptrdiff_t>(p * c));
  return PatchFillFilled{std::move(out)};
}

} // namespace algo
