/*
 * Fills the hole pixels of an image with content matched from its own source patches, working from
 * a coarse copy to the full size. inpaint_image builds a pyramid, seeds the coarsest level with a
 * smooth fill and random matches, then carries image and matches up one level at a time. At each
 * level run_level alternates scoring, searching and voting, so the matches shape the colours and
 * the new colours shape the next matches. The level images are changed in place, and the finest
 * one is the result. Random choices derive from params.seed, the level and the position.
 */
#include "inpaint_level.hpp"

#include "algo/hole_masks.hpp"
#include "algo/patch_fill_level.hpp"

#include "base/contract.hpp"
#include "base/parallel.hpp"

#include <algorithm>
#include <cmath>

namespace algo {
namespace {

using inpaint::Field;
using inpaint::Level;
using inpaint::Match;

constexpr std::size_t kMaxLevels = 12;

// Only hole pixels count; ignored ones are treated like known ones here, so they shorten the
// measured depth.
std::uint64_t hole_thickness(const Level &level) {
  std::vector<std::uint8_t> holes(level.labels.size());
  std::transform(level.labels.begin(), level.labels.end(), holes.begin(),
                 [](std::uint8_t l) { return l == pixel_label::hole ? 1 : 0; });
  return max_hole_distance(static_cast<std::uint64_t>(level.width),
                           static_cast<std::uint64_t>(level.height), holes);
}

// Finest first. A coarser level is made while the hole is thicker than a patch reaches and the
// coarser level still has a source patch and room for one.
std::vector<Level> build_pyramid(Level finest) {
  std::vector<Level> levels;
  levels.push_back(std::move(finest));
  while (levels.size() < kMaxLevels) {
    // This reference points into levels and must not be used after push_back, which may move the
    // elements; it is taken anew on each turn.
    const Level &fine = levels.back();
    const std::int64_t side = 2 * std::int64_t{fine.radius} + 1;
    // With radius 3 a patch is 7 wide, so the halved level needs at least 14 pixels each way,
    // which a width of 27 just meets.
    if (hole_thickness(fine) <= static_cast<std::uint64_t>(fine.radius) ||
        (fine.width + 1) / 2 < 2 * side || (fine.height + 1) / 2 < 2 * side)
      break;
    Level coarse = inpaint::reduce_level(fine);
    // A level without sources, or one made while cancelling, is dropped, and the pyramid ends at
    // the level before it.
    if (coarse.sources.empty() || fine.stopped())
      break;
    levels.push_back(std::move(coarse));
  }
  return levels;
}

// Sources are stored as y * width + x: at width 10, entry 23 is x = 3, y = 2.
Match source_match(const Level &level, std::uint32_t index) {
  const auto i = static_cast<std::int64_t>(level.sources[index]);
  return {static_cast<std::int32_t>(i % level.width), static_cast<std::int32_t>(i / level.width)};
}

// The coarsest level starts from the membrane of the known colours in its hole and a field of
// source centres drawn at random, each pixel from its own seeded stream.
Field random_field(Level &level, std::uint64_t seed) {
  // Ignored pixels are masked along with the hole so that their colours do not flow into it. Only
  // hole pixels are copied back below, so the ignored ones keep their values.
  std::vector<std::uint8_t> unknown(level.labels.size());
  std::transform(level.labels.begin(), level.labels.end(), unknown.begin(), [](std::uint8_t l) {
    return l == pixel_label::hole || l == pixel_label::ignored ? 1 : 0;
  });
  const auto filled = membrane_fill(static_cast<std::uint64_t>(level.width),
                                    static_cast<std::uint64_t>(level.height),
                                    static_cast<std::uint64_t>(level.channels), level.image,
                                    unknown, level.cancel ? *level.cancel : base::CancelCheck{});
  const auto c = static_cast<std::size_t>(level.channels);
  if (filled)
    for (std::size_t i = 0; i < level.labels.size(); ++i)
      if (level.labels[i] == pixel_label::hole)
        std::copy_n(filled->data() + i * c, c, level.image.data() + i * c);
  const auto size = level.search.size();
  // Scores start at kFar as placeholders; rescore runs before the first search pass.
  Field field{std::vector<Match>(size), std::vector<float>(size, inpaint::kFar)};
  for (std::size_t d = 0; d < size; ++d) {
    // Seeding from the entry's own index makes the draw independent of the order in which entries
    // are visited. The modulo needs at least one source, which inpaint_image checks for the
    // coarsest level.
    std::uint64_t state = seed ^ (d * 0x9E3779B97F4A7C15ull);
    field.matches[d] = source_match(
        level, static_cast<std::uint32_t>(splitmix_next(state) % level.sources.size()));
  }
  return field;
}

// A finer level starts from the coarser one: each hole pixel takes the colour of its coarse
// pixel, and each entry the matching position inside its coarse entry's block (a random source
// centre where that is no source).
Field field_from_coarser(Level &level, const Level &coarse, const Field &coarse_field,
                         std::uint64_t seed) {
  const auto c = static_cast<std::size_t>(level.channels);
  for (std::int64_t y = level.hole.y0; y < level.hole.y1; ++y)
    for (std::int64_t x = level.hole.x0; x < level.hole.x1; ++x)
      if (level.labels[level.at(x, y)] == pixel_label::hole)
        std::copy_n(coarse.image.data() + coarse.at(x / 2, y / 2) * c, c,
                    level.image.data() + level.at(x, y) * c);
  const auto size = level.search.size();
  Field field{std::vector<Match>(size), std::vector<float>(size, inpaint::kFar)};
  for (std::int64_t y = level.domain.y0; y < level.domain.y1; ++y)
    for (std::int64_t x = level.domain.x0; x < level.domain.x1; ++x) {
      const std::size_t d = level.domain_at(x, y);
      // Stays at -1 when the coarse domain does not cover this pixel, which fails the usable test
      // and leads to a random draw.
      Match m{-1, -1};
      const std::int64_t cx = x / 2, cy = y / 2;
      if (cx >= coarse.domain.x0 && cx < coarse.domain.x1 && cy >= coarse.domain.y0 &&
          cy < coarse.domain.y1) {
        const Match from = coarse_field.matches[coarse.domain_at(cx, cy)];
        // Keeps the pixel's place within its 2 x 2 block, so neighbours copy from neighbours: x =
        // 7 reads coarse column 3, and a match at 10 there becomes 21.
        m = {static_cast<std::int32_t>(2 * from.x + (x & 1)),
             static_cast<std::int32_t>(2 * from.y + (y & 1))};
      }
      // Doubling can step past an odd-sized edge or land on a pixel that is no valid centre. The
      // range tests come first because they guard the lookup in centres.
      const bool usable = m.x >= 0 && m.y >= 0 && m.x < level.width && m.y < level.height &&
                          level.centres[level.at(m.x, m.y)];
      if (!usable) {
        std::uint64_t state = seed ^ (d * 0x9E3779B97F4A7C15ull);
        m = source_match(level,
                         static_cast<std::uint32_t>(splitmix_next(state) % level.sources.size()));
      }
      field.matches[d] = m;
    }
  return field;
}

// How often a level repeats its whole cycle, and how many search passes each cycle makes.
struct Schedule {
  std::uint64_t iterations = 1, passes = 1;
};

// The coarsest level gets the full effort, since later levels inherit its layout. Finer ones halve
// the iterations per step down to the minimum: 8 with a minimum of 2 runs 8, 4, 2, 2. A finer
// level whose hole is thicker than large_level gets a single cycle with one pass.
Schedule schedule_of(const InpaintParams &params, std::size_t finer_by, std::uint64_t thickness) {
  if (finer_by == 0)
    return {params.coarse_iterations, params.passes};
  if (thickness > params.large_level)
    return {1, 1};
  // Shifting a 64-bit value by 64 or more is undefined, hence the test.
  const std::uint64_t halved = finer_by < 64 ? params.coarse_iterations >> finer_by : 0;
  return {std::max(params.minimum_iterations, halved), params.passes};
}

// Rescoring, the passes and a vote, `iterations` times; false when cancelled.
bool run_level(Level &level, Field &field, const InpaintParams &params, Schedule schedule,
               std::uint64_t level_seed, std::uint64_t &pass_index) {
  // The search radius passed on is the longer side of the level, so it spans the level in both
  // directions.
  const auto radius = static_cast<std::int32_t>(std::max(level.width, level.height));
  for (std::uint64_t it = 0; it < schedule.iterations; ++it) {
    // The previous vote changed the hole's colours, so the stored scores are stale and are
    // computed again before searching. A true result means cancelled.
    if (inpaint::rescore(level, field))
      return false;
    const std::uint64_t seed_a = params.seed ^ level_seed ^ (it * 0xD1B54A32D192ED03ull);
    // pass_index is the caller's counter and runs on across iterations and levels. Its parity
    // flips the direction, so successive passes alternate even when each cycle has just one.
    for (std::uint64_t p = 0; p < schedule.passes; ++p, ++pass_index)
      inpaint::search_pass(level, {pass_index % 2 == 0 ? 1 : -1, radius, seed_a, pass_index},
                           field);
    inpaint::vote(level, field);
    if (level.stopped())
      return false;
  }
  return true;
}

} // namespace

// Returns the filled image, or says that it was cancelled or that there was nothing to fill from.
// An image without hole pixels comes back as a plain copy, before any level is built.
InpaintOutcome inpaint_image(std::uint64_t width, std::uint64_t height, std::uint64_t channels,
                             std::span<const float> image, std::span<const std::uint8_t> labels,
                             const InpaintParams &params, const base::CancelCheck &cancel,
                             const base::ProgressSink &progress) {
  base::expects(image.size() == width * height * channels && labels.size() == width * height,
                "inpaint_image: image or labels do not match the size");
  if (std::none_of(labels.begin(), labels.end(),
                   [](std::uint8_t l) { return l == pixel_label::hole; }))
    return InpaintFilled{std::vector<float>(image.begin(), image.end())};
  Level finest;
  finest.width = static_cast<std::int64_t>(width);
  finest.height = static_cast<std::int64_t>(height);
  finest.channels = static_cast<std::int64_t>(channels);
  // A radius of 0 is raised to 1, so the smallest patch is 3 x 3.
  finest.radius = static_cast<std::int32_t>(std::max<std::uint64_t>(params.patch_radius, 1));
  finest.image.assign(image.begin(), image.end());
  finest.labels.assign(labels.begin(), labels.end());
  finest.colour = params.colour;
  // Only a pointer is kept, which is enough because the levels do not outlive this call.
  finest.cancel = &cancel;
  inpaint::prepare_level(finest);
  std::vector<Level> levels = build_pyramid(std::move(finest));
  // Tested before the sources, so that a cancelled build is reported as cancelled and not as
  // impossible to fill.
  if (base::cancelled(cancel))
    return InpaintCancelled{};
  if (levels.back().sources.empty() || channels == 0)
    return InpaintNotFilled{};
  std::uint64_t pass_index = 0;
  Field field;
  // Levels are stored finest first, so counting down goes from coarse to fine.
  for (std::size_t n = levels.size(); n-- > 0;) {
    Level &level = levels[n];
    const std::uint64_t level_seed = params.seed * 0x9E3779B97F4A7C15ull + n;
    const bool coarsest = n + 1 == levels.size();
    // The old field is read as the coarser level's matches and then replaced; it must still belong
    // to level n + 1 at this point.
    field = coarsest ? random_field(level, level_seed)
                     : field_from_coarser(level, levels[n + 1], field, level_seed);
    // Inherited colours are blocky copies of the coarse pixels, so one scoring and vote renews
    // them from this level's own sources before the search. The coarsest level starts from the
    // smooth fill and goes straight to run_level.
    if (!coarsest) {
      if (inpaint::rescore(level, field))
        return InpaintCancelled{};
      inpaint::vote(level, field);
    }
    const Schedule schedule = schedule_of(params, levels.size() - 1 - n, hole_thickness(level));
    if (!run_level(level, field, params, schedule, level_seed, pass_index))
      return InpaintCancelled{};
    // Progress counts levels, not time: three levels report 1/3, 2/3 and 1, though the finer ones
    // hold more pixels.
    base::report(progress,
                 static_cast<float>(levels.size() - n) / static_cast<float>(levels.size()));
  }
  return InpaintFilled{std::move(levels.front().image)};
}

// Fills masked pixels smoothly from the known ones, one channel at a time. With no known pixel at
// all the masked samples come back as 0. Returns nullopt when cancelled.
std::optional<std::vector<float>> membrane_fill(std::uint64_t width, std::uint64_t height,
                                                std::uint64_t channels,
                                                std::span<const float> image,
                                                std::span<const std::uint8_t> mask,
                                                const base::CancelCheck &cancel) {
  base::expects(image.size() == width * height * channels && mask.size() == width * height,
                "membrane_fill: image or mask do not match the size");
  if (base::cancelled(cancel))
    return std::nullopt;
  std::vector<float> out(image.begin(), image.end());
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  const auto c = static_cast<std::size_t>(channels);
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(c), 1, [&](std::int64_t c0, std::int64_t c1) {
        // One buffer per band, reused for its channels. Bands write different samples of out, so
        // they do not collide.
        std::vector<float> plane(w * h);
        for (auto k = static_cast<std::size_t>(c0); k < static_cast<std::size_t>(c1); ++k) {
          // harmonic_fill takes one plane, so the channel is lifted out of the interleaved data.
          // Masked samples are zeroed so that whatever the hole held cannot affect the result.
          for (std::size_t i = 0; i < w * h; ++i)
            plane[i] = mask[i] ? 0.0f : image[i * c + k];
          harmonic_fill(w, h, mask, plane, 0, cancel);
          for (std::size_t i = 0; i < w * h; ++i)
            out[i * c + k] = plane[i];
        }
      });
  // Checked again because harmonic_fill stops quietly on cancel and may leave planes half done.
  if (base::cancelled(cancel))
    return std::nullopt;
  return out;
}

} // namespace algo
