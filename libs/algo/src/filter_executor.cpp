/*
 * Runs a filter over a target rectangle of a surface and returns a new surface, leaving the source
 * untouched. The public entry points pick a tile size and call run_filter_tiles, which tries the
 * special routes for unsharp mask, separable kinds and motion blur before falling back to
 * tile_route. That route cuts the target into tiles, renders them in parallel batches from the
 * unmodified source, checks each batch and only then writes it to the output copy. An empty
 * optional means the run was stopped, refused or failed, and no partial surface is handed out.
 */
#include "algo/filter_executor.hpp"

#include "algo/executor_checks.hpp"
#include "algo/filter_context.hpp"
#include "algo/filter_dispatch.hpp"
#include "algo/filter_halo.hpp"
#include "algo/motion_fft_route.hpp"
#include "algo/radial_blur.hpp"
#include "algo/shape_blur.hpp"
#include "algo/sharpen.hpp"
#include "algo/sharpen_fft.hpp"
#include "algo/tile_blend.hpp"
#include "base/parallel.hpp"
#include "base/saturating.hpp"
#include "raster/region.hpp"
#include "raster/tile.hpp"
#include "separable_route.hpp"

#include <atomic>
#include <cmath>

namespace algo {
namespace {

// Target size for the samples held by one batch of finished tiles, 256 MiB; batch_size may exceed
// it to keep the thread pool busy.
constexpr std::int64_t kBatchBytes = 268435456;

// Covers the target row by row without overlap, cutting the last column and row at its edge: x
// from 0 to 600 with t = 256 gives 0-256, 256-512 and 512-600. The counters are 64-bit so that
// stepping past a far edge near the int32 limit cannot overflow; t must be positive or the loops
// would not advance.
std::vector<geom::IntRect> tile_list(const geom::IntRect &target, std::int32_t t) {
  std::vector<geom::IntRect> tiles;
  for (std::int64_t y = target.y0; y < target.y1; y += t)
    for (std::int64_t x = target.x0; x < target.x1; x += t)
      tiles.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                       raster::saturate_i32(std::min<std::int64_t>(x + t, target.x1)),
                       raster::saturate_i32(std::min<std::int64_t>(y + t, target.y1))});
  return tiles;
}

// The 64-bit n widens the arithmetic, so a huge margin saturates at the int32 limits instead of
// wrapping.
geom::IntRect grown(const geom::IntRect &r, std::int64_t n) {
  return {raster::saturate_i32(r.x0 - n), raster::saturate_i32(r.y0 - n),
          raster::saturate_i32(r.x1 + n), raster::saturate_i32(r.y1 + n)};
}

bool unsharp_refused(const kinds::UnsharpMask &k, const geom::IntRect &target,
                     const geom::IntRect &bounds, const std::optional<geom::IntRect> &clip) {
  // The radius range matches the one in the margin rule for this kind, which reports a zero margin
  // outside it.
  const bool params_ok = std::isfinite(k.radius) && k.radius >= 0 && k.radius <= 15446 &&
                         std::isfinite(k.amount) && std::isfinite(k.threshold);
  return !params_ok || rect_out_of_range(target) || rect_out_of_range(bounds) ||
         (clip && rect_out_of_range(*clip));
}

// Large radii over large areas go through the frequency domain first.
bool unsharp_fft_worth_trying(const kinds::UnsharpMask &k, const geom::IntRect &target,
                              const std::optional<geom::IntRect> &clip) {
  // A false result here refuses nothing; the filter just takes the tile route. The area must reach
  // 65536 pixels, for example 256 by 256, and a clip has to contain the whole target.
  const bool params = k.radius >= 64 && k.radius <= 1000 && k.amount != 0 &&
                      std::isfinite(k.amount) && std::isfinite(k.threshold) && k.threshold <= 0;
  return params && !target.empty() && !rect_out_of_range(target) &&
         std::int64_t{target.width()} * target.height() >= 65536 &&
         (!clip || (!rect_out_of_range(*clip) && !rect_not_within(target, *clip)));
}

// What every tile of one run shares; the counter is the only thing written.
struct TileRun {
  const raster::Surface &source;
  const FilterKind &kind;
  const raster::Surface *mask;
  const std::optional<geom::IntRect> &clip;
  const FilterControl &control;
  FilterContext context;
  FilterMargin margin;
  // Set only for whole-area margins; otherwise each tile reads its own grown rectangle.
  std::optional<FloatImage> whole_source;
  std::optional<ShapeKernel> shape_kernel;   // built once per run
  std::optional<RadialBlurPlan> radial_plan; // likewise
  std::atomic<std::uint64_t> done{0};
  std::uint64_t total = 1;
};

// Unsharp Mask runs its exact form with the run's cancel check; a tile it refuses stays empty
// and ends the run rather than being tried again.
std::vector<float> tile_result(const TileRun &run, const FloatImage &src,
                               const geom::IntRect &tile) {
  if (const auto *usm = std::get_if<kinds::UnsharpMask>(&run.kind)) {
    auto out = unsharp_mask_exact(src, tile, run.context.has_alpha, usm->amount, usm->radius,
                                  usm->threshold, run.control.cancel);
    return out ? std::move(*out) : std::vector<float>{};
  }
  // The plan is used only if the source buffer holds exactly the samples its rectangle and channel
  // count call for.
  if (run.radial_plan && src.channels >= 1 &&
      src.data.size() ==
          static_cast<std::size_t>(src.rect.width()) * src.rect.height() * src.channels) {
    std::vector<float> out(static_cast<std::size_t>(tile.width()) * tile.height() * src.channels,
                           0.0f);
    if (run.radial_plan->render_tile(src, tile, run.context.has_alpha, run.control.cancel, out))
      return out;
    // A failed render has two meanings. If the run was stopped, the tile stays empty; otherwise
    // the partly filled buffer is dropped and the tile goes on to the general dispatch.
    if (run.control.stopped())
      return {};
  }
  if (run.shape_kernel) {
    auto out = shape_blur(*run.shape_kernel, src, tile, run.context.has_alpha);
    return out ? std::move(*out) : std::vector<float>{};
  }
  return dispatch_filter(run.kind, src, tile, run.context);
}

// Unsharp Mask keeps each tile's working set and the tile count bounded.
bool unsharp_too_large(const geom::IntRect &target, std::int32_t t, std::int32_t halo,
                       std::size_t channels) {
  // The halo is added on both sides. With t = 2048, radius 2000 and a large target, the halo is
  // 6001 and the side 14050; squared and times 4 channels that is about 790 million floats, above
  // the limit of 536870912, so the run is refused. Multiplication saturates, so an oversized
  // product cannot wrap back under the limit.
  const std::uint64_t tw = std::min<std::uint64_t>(t, target.width()) + 2 * std::uint64_t(halo);
  const std::uint64_t th = std::min<std::uint64_t>(t, target.height()) + 2 * std::uint64_t(halo);
  const std::uint64_t floats = base::saturating_mul(base::saturating_mul(tw, th), channels);
  const std::uint64_t tiles = static_cast<std::uint64_t>((target.width() + t - 1) / t) *
                              static_cast<std::uint64_t>((target.height() + t - 1) / t);
  return floats > 0x20000000u || tiles > 1048576u;
}

// Produces the samples for one tile and may run on several threads at once. It never writes to the
// output surface; it returns the piece for tile_route to check and store.
FilterPiece filter_one_tile(TileRun &run, const geom::IntRect &tile) {
  if (run.control.stopped())
    return {tile, {}};
  FloatImage local;
  if (!run.whole_source) {
    // The read area is the tile plus the filter's margin, so pixels at the tile's edge see the
    // same neighbours as they would in an undivided image.
    const geom::IntRect read = grown(tile, run.margin.pixels);
    local = run.clip ? read_float_image_clamped(run.source, read, *run.clip)
                     : FloatImage{raster::read_rect_f32(run.source, read), read,
                                  run.source.format.samples_per_pixel()};
  }
  const FloatImage &src = run.whole_source ? *run.whole_source : local;
  std::vector<float> result = tile_result(run, src, tile);
  const std::size_t expected = static_cast<std::size_t>(tile.width() * tile.height()) *
                               run.source.format.samples_per_pixel();
  // Blending needs a full set of samples. An empty or short result skips it and is left for the
  // batch check to reject.
  if (run.mask && result.size() == expected)
    blend_tile_by_mask(result, tile, *run.mask, src, run.context.has_alpha);
  // Adding atomically gives every tile its own count, though reports from different threads may
  // arrive out of order. The 0.98 factor keeps the last step for tile_route: 50 of 100 tiles
  // report 0.49, and 1.0 comes only after all writes.
  const std::uint64_t finished = run.done.fetch_add(1) + 1;
  const float f = static_cast<float>(finished) * 0.98f / static_cast<float>(run.total);
  if (std::isfinite(f))
    base::report(run.control.progress, std::min(f, 1.0f));
  return {tile, std::move(result)};
}

std::vector<FilterPiece> filter_tile_batch(TileRun &run, std::span<const geom::IntRect> tiles) {
  // Sized up front so that each index is written by exactly one band. That needs no lock and keeps
  // the pieces in tile order.
  std::vector<FilterPiece> pieces(tiles.size());
  // Each tile asks the cancel check itself; the bands need none.
  (void)base::parallel_bands(0, static_cast<std::int64_t>(tiles.size()), 1,
                             [&](std::int64_t begin, std::int64_t end) {
                               for (std::int64_t i = begin; i < end; ++i)
                                 pieces[static_cast<std::size_t>(i)] =
                                     filter_one_tile(run, tiles[static_cast<std::size_t>(i)]);
                             });
  return pieces;
}

std::size_t batch_size(std::int32_t t, std::size_t channels, std::size_t tiles) {
  const std::int64_t b =
      std::max<std::int64_t>(1, std::int64_t{t} * t * static_cast<std::int64_t>(channels) * 4);
  // Four 4-byte channels at t = 2048 take 64 MiB a tile, so 4 tiles fit; at t = 256 it is 256
  // tiles. A tile above the budget gives 0, and the pool size then decides.
  const std::int64_t per = b <= kBatchBytes ? kBatchBytes / b : 0;
  const auto batch = std::max<std::size_t>(static_cast<std::size_t>(per), base::pool_concurrency());
  return std::max<std::size_t>(1, std::min(batch, tiles));
}

// Takes output as a copy of the source and fills in the filtered tiles. Shared data such as plans
// and kernels is prepared once before the batches, with stop checks between the costly steps.
std::optional<raster::Surface> tile_route(raster::Surface output, const raster::Surface &source,
                                          const FilterKind &kind, const geom::IntRect &target,
                                          const geom::IntRect &bounds, const raster::Surface *mask,
                                          std::int32_t tile_size,
                                          const std::optional<geom::IntRect> &clip,
                                          const FilterControl &control) {
  if (control.stopped())
    return std::nullopt;
  const std::size_t c = source.format.samples_per_pixel();
  const std::int32_t t = std::max(1, tile_size);
  TileRun run{source,
              kind,
              mask,
              clip,
              control,
              {bounds, source.format.mode, source.format.alpha},
              filter_margin_in_bounds(kind, bounds),
              std::nullopt,
              std::nullopt,
              std::nullopt,
              {},
              1};
  if (std::holds_alternative<kinds::UnsharpMask>(kind) &&
      unsharp_too_large(target, t, run.margin.pixels, c))
    return std::nullopt;
  if (const auto *radial = std::get_if<kinds::RadialBlur>(&kind))
    run.radial_plan = radial_blur_plan(bounds, radial_params(*radial), target, control.cancel);
  if (control.stopped())
    return std::nullopt;
  // Reads the union of bounds and target once, instead of having each tile load the entire area
  // again.
  if (run.margin.whole)
    run.whole_source = read_union(source, bounds, target);
  if (const auto *shape = std::get_if<kinds::ShapeBlur>(&kind)) {
    if (control.stopped())
      return std::nullopt;
    run.shape_kernel = shape_blur_kernel(shape->radius, shape_from_code(shape->shape));
  }
  const std::vector<geom::IntRect> tiles = tile_list(target, t);
  // At least 1, because the progress fraction divides by it.
  run.total = std::max<std::uint64_t>(1, tiles.size());
  const std::size_t batch = batch_size(t, c, tiles.size());
  for (std::size_t first = 0; first < tiles.size(); first += batch) {
    const std::size_t n = std::min(batch, tiles.size() - first);
    if (control.stopped())
      return std::nullopt;
    const std::vector<FilterPiece> pieces =
        filter_tile_batch(run, std::span(tiles).subspan(first, n));
    // Checked again after the batch, since tiles that saw the stop came back empty and must not be
    // taken for results.
    if (control.stopped())
      return std::nullopt;
    // Equality with the piece count means that no piece mismatched. On a mismatch, batches already
    // written are lost with the local output.
    if (tile_results_mismatch(pieces, source.format.alpha, source.format.mode) != pieces.size())
      return std::nullopt; // a failed or missing arm: nothing half-written is returned
    for (const FilterPiece &p : pieces)
      raster::write_rect_f32(output, p.rect, p.samples);
  }
  raster::prune_default_tiles(output);
  base::report(control.progress, 1.0f);
  return output;
}

} // namespace

// Accepts empty rectangles but not inverted ones. Sides are subtracted in 64 bits because the
// coordinates may still be anything at that point. A side of exactly 300000 passes and 300001 does
// not.
bool rect_out_of_range(const geom::IntRect &r) noexcept {
  constexpr std::int64_t kMaxSide = 300000;
  constexpr std::int32_t kMaxCoord = 1000000;
  const auto coord_ok = [](std::int32_t v) { return v >= -kMaxCoord && v <= kMaxCoord; };
  const bool ok = r.x1 >= r.x0 && r.y1 >= r.y0 && std::int64_t{r.x1} - r.x0 <= kMaxSide &&
                  std::int64_t{r.y1} - r.y0 <= kMaxSide && coord_ok(r.x0) && coord_ok(r.y0) &&
                  coord_ok(r.x1) && coord_ok(r.y1);
  return !ok;
}

std::optional<raster::Surface>
run_filter_tiles(const raster::Surface &source, const FilterKind &kind, const geom::IntRect &target,
                 const geom::IntRect &bounds, const raster::Surface *selection_mask,
                 std::int32_t tile_size, const std::optional<geom::IntRect> &clip,
                 const FilterControl &control) {
  if (control.stopped())
    return std::nullopt;
  if (const auto *usm = std::get_if<kinds::UnsharpMask>(&kind);
      usm && unsharp_refused(*usm, target, bounds, clip))
    return std::nullopt;
  raster::Surface output = source;
  // An empty target is a success that returns a plain copy, but only after unusable unsharp
  // settings have been refused.
  if (target.empty())
    return output;
  if (const auto *usm = std::get_if<kinds::UnsharpMask>(&kind);
      usm && unsharp_fft_worth_trying(*usm, target, clip)) {
    if (control.stopped())
      return std::nullopt;
    if (auto sharpened = unsharp_mask_fft(source, target, usm->amount, usm->radius, selection_mask,
                                          clip, control))
      return sharpened;
    // No result without a stop means the frequency route declined, so the run goes on to the tile
    // route.
    if (control.stopped())
      return std::nullopt;
  }
  // This route is final: whatever it returns, including nothing, goes to the caller without a
  // fallback to tiles.
  if (const std::optional<BoxPlan> plan = separable_plan(kind))
    return run_separable_route(std::move(output), source, target, selection_mask, clip, *plan,
                               control);
  if (const auto *motion = std::get_if<kinds::MotionBlur>(&kind)) {
    auto routed = run_motion_fft_route(source, *motion, target, bounds, selection_mask, tile_size,
                                       clip, control);
    if (routed)
      return std::move(*routed);
    // Only cancellation ends the run here; any other stop reason falls through to tile_route.
    if (routed.error() == RouteStop::Cancelled)
      return std::nullopt;
  }
  // Callers may pass any tile size, so these two kinds are capped here; tile_route raises anything
  // below 1 to 1.
  std::int32_t t = tile_size;
  if (std::holds_alternative<kinds::ShapeBlur>(kind) ||
      std::holds_alternative<kinds::UnsharpMask>(kind))
    t = std::min(t, 2048);
  return tile_route(std::move(output), source, kind, target, bounds, selection_mask, t, clip,
                    control);
}

std::optional<raster::Surface>
apply_filter_tiled(const raster::Surface &source, const FilterKind &kind,
                   const geom::IntRect &target, const geom::IntRect &bounds,
                   const raster::Surface *selection_mask, const geom::IntRect &clip,
                   const FilterControl &control) {
  geom::IntRect run_target = raster::intersect(target, clip);
  // Replaces any empty intersection with the default rectangle, because unsharp_refused rejects a
  // rectangle whose far edge lies before its near one.
  if (run_target.empty())
    run_target = {};
  const std::int32_t t = filter_tile_size(filter_margin_in_bounds(kind, bounds));
  return run_filter_tiles(source, kind, run_target, bounds, selection_mask, t, clip, control);
}

// Runs without a caller's control and turns every failure into a copy of the source, so a refused
// filter looks the same as one that changed nothing.
raster::Surface apply_filter_in_rect(const raster::Surface &source, const FilterKind &kind,
                                     const geom::IntRect &target, const geom::IntRect &bounds,
                                     const raster::Surface *selection_mask,
                                     const geom::IntRect &clip) {
  std::optional<raster::Surface> out =
      apply_filter_tiled(source, kind, target, bounds, selection_mask, clip, {});
  return out ? std::move(*out) : source;
}

// Like apply_filter_in_rect, but the target is not cut to a clip and the tiles read the source
// without clamping to one.
raster::Surface apply_filter_unclipped(const raster::Surface &source, const FilterKind &kind,
                                       const geom::IntRect &target, const geom::IntRect &bounds,
                                       const raster::Surface *selection_mask) {
  const std::int32_t t = filter_tile_size(filter_margin_in_bounds(kind, bounds));
  std::optional<raster::Surface> out =
      run_filter_tiles(source, kind, target, bounds, selection_mask, t, std::nullopt, {});
  return out ? std::move(*out) : source;
}

} // namespace algo
