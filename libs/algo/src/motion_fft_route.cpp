/*
 * Tries to run a motion blur through the frequency domain over a whole target rectangle, and
 * declines when that does not fit. Cheap checks come first, then the tile side, the choice to use
 * the transform, the plan and the batch size, as later steps need earlier results. Tiles are
 * blurred batch by batch from the unchanged source and written into a copy of it, so a finished
 * tile cannot affect its neighbours. A decline or a cancel returns an error and drops the partial
 * copy.
 */
#include "algo/motion_fft_route.hpp"

#include "algo/executor_checks.hpp"
#include "algo/motion_fft.hpp"
#include "base/parallel.hpp"
#include "raster/region.hpp"

#include <algorithm>

namespace algo {
namespace {

bool preconditions_hold(const geom::IntRect &target, const geom::IntRect &bounds,
                        const std::optional<geom::IntRect> &clip) {
  if (!rect_within_fft_limits(target) || !rect_within_fft_limits(bounds))
    return false;
  if (clip && (!rect_within_fft_limits(*clip) || rect_not_within(target, *clip)))
    return false;
  // Targets under 4096 pixels, such as 64 by 63, are turned down. Widening before the product
  // keeps it from overflowing 32 bits.
  return std::int64_t{target.width()} * target.height() >= 4096;
}

std::vector<geom::IntRect> fft_tiles(const geom::IntRect &target, std::int32_t t) {
  std::vector<geom::IntRect> tiles;
  // Tiles run row by row, and the last column and row are cut at the target's edge: a width of 600
  // with t = 256 gives 256, 256 and 88.
  for (std::int32_t y = target.y0; y < target.y1; y += t)
    for (std::int32_t x = target.x0; x < target.x1; x += t)
      tiles.push_back({x, y, std::min(x + t, target.x1), std::min(y + t, target.y1)});
  return tiles;
}

// The batch size, or none when the budget cannot hold one tile task.
std::optional<std::size_t> batch_for(const MotionFftPlan &plan,
                                     std::span<const geom::IntRect> tiles, std::size_t c,
                                     std::int32_t t, bool masked) {
  std::int64_t largest_read = 0;
  for (const geom::IntRect &tile : tiles) {
    // Must match the rectangle motion_blur_fft reads for the same tile, or the budget is worked
    // out for the wrong size.
    const geom::IntRect read{tile.x0 + plan.bounds.min_dx, tile.y0 + plan.bounds.min_dy,
                             tile.x1 + plan.bounds.max_dx, tile.y1 + plan.bounds.max_dy};
    if (!rect_within_fft_limits(read))
      return std::nullopt;
    largest_read = std::max(largest_read, std::int64_t{read.width()} * read.height());
  }
  const auto tile_bytes = motion_fft_tile_bytes(plan, c, t);
  if (!tile_bytes)
    return std::nullopt;
  const auto ci = static_cast<std::int64_t>(c);
  const std::int64_t plan_bytes = (std::int64_t{plan.nx} + plan.ny) * 256 +
                                  (plan.cells() + static_cast<std::int64_t>(plan.taps.size())) * 16;
  const std::int64_t task = std::max(*tile_bytes, largest_read * ci * 4 * (masked ? 2 : 1));
  // The fourth argument is one full tile's float samples: t = 256 with 4 channels gives 1,048,576
  // bytes.
  const FftBatch batch =
      fft_batch_size(plan_bytes, 32 * static_cast<std::int64_t>(tiles.size()), task,
                     std::int64_t{t} * t * ci * 4, tiles.size(), base::pool_concurrency());
  if (!batch.fits || batch.size < 1)
    return std::nullopt;
  return batch.size;
}

} // namespace

std::int32_t motion_fft_tile_side(std::int32_t a, std::int64_t width,
                                  std::int64_t height) noexcept {
  // Halves the side until it fits the target's shorter edge, with 64 as the floor. For a = 512 and
  // a 300 by 200 target, t goes 512, 256, 128 and stays at 128; with a shorter edge of 100 it ends
  // at 64.
  std::int32_t t = std::min(std::max(a, 64), 512);
  if (a < 65)
    return t;
  while (std::min(width, height) < t) {
    if (t < 130)
      return 64;
    t = std::max(64, t / 2);
  }
  return t;
}

std::expected<raster::Surface, RouteStop>
run_motion_fft_route(const raster::Surface &source, const kinds::MotionBlur &kind,
                     const geom::IntRect &target, const geom::IntRect &bounds,
                     const raster::Surface *selection_mask, std::int32_t executor_tile,
                     const std::optional<geom::IntRect> &clip, const FilterControl &control) {
  const auto stop = [&control] {
    // An empty plan or batch result does not say why it failed, so the control is asked whether it
    // was a cancel.
    return std::unexpected(control.stopped() ? RouteStop::Cancelled : RouteStop::Declined);
  };
  if (control.stopped())
    return std::unexpected(RouteStop::Cancelled);
  if (!preconditions_hold(target, bounds, clip))
    return std::unexpected(RouteStop::Declined);
  const std::size_t c = source.format.samples_per_pixel();
  const std::int32_t t = motion_fft_tile_side(executor_tile, target.width(), target.height());
  if (motion_fft_decide(kind.angle, kind.distance, t, target, std::max(executor_tile, 1), c,
                        base::pool_concurrency()) != MotionFftChoice::Use)
    return std::unexpected(RouteStop::Declined);
  const std::optional<MotionFftPlan> plan =
      motion_fft_plan(kind.angle, kind.distance, t, control.cancel);
  if (!plan)
    return stop();
  const std::vector<geom::IntRect> tiles = fft_tiles(target, t);
  const std::optional<std::size_t> batch = batch_for(*plan, tiles, c, t, selection_mask);
  if (!batch)
    return std::unexpected(RouteStop::Declined);
  MotionFftRun run{
      *plan,  source, clip, selection_mask, {bounds, source.format.mode, source.format.alpha},
      control};
  run.total = tiles.size();
  raster::Surface output = source;
  // The batch is at least 1, so the loop advances. Batching limits how many finished pieces wait
  // in memory.
  for (std::size_t first = 0; first < tiles.size(); first += *batch) {
    if (control.stopped())
      return std::unexpected(RouteStop::Cancelled);
    const std::size_t n = std::min(*batch, tiles.size() - first);
    const auto pieces = motion_fft_batch(run, std::span(tiles).subspan(first, n));
    if (!pieces)
      return stop();
    for (const FilterPiece &piece : *pieces) {
      if (control.stopped())
        return std::unexpected(RouteStop::Cancelled);
      // Writing happens after the batch has returned, outside its parallel bands, so the output
      // needs no lock.
      raster::write_rect_f32(output, piece.rect, piece.samples);
    }
  }
  raster::prune_default_tiles(output);
  base::report(control.progress, 1.0f);
  return output;
}

} // namespace algo
