/*
 * Runs a box-blur plan over a target rectangle one column strip at a time, so that memory stays
 * bounded on large images. run_separable_route works out how far the plan reaches, asks
 * multi_box_blur_strips for each strip, and sorts the resulting pieces into groups by tile column.
 * The groups are written in parallel to private surfaces, and their tiles are then moved into the
 * output on the calling thread. Pixels are always read from the source, so a finished strip never
 * feeds a later one.
 */
#include "separable_route.hpp"

#include "algo/filter_context.hpp"
#include "algo/tile_blend.hpp"
#include "base/parallel.hpp"
#include "raster/region.hpp"
#include "raster/tile.hpp"

#include <cmath>
#include <limits>

namespace algo {
namespace {

constexpr std::int64_t kStripBudget = 268435456;

// Pieces of one strip that start in the same 256-pixel tile column, written into a private
// surface that holds shared copies of the output's tiles there.
struct PieceGroup {
  std::vector<FilterPiece> pieces;
  raster::Surface surface;
};

// Divides the budget by the bytes one column takes in source and result together, then rounds down
// to a multiple of 64. Heights of 4200 and 4000 with 4 channels cost 131200 bytes per column,
// which allows 2046 columns and gives 1984. The width never drops below 64, even if that exceeds
// the budget.
std::int64_t strip_width(const geom::IntRect &source, const geom::IntRect &target,
                         std::size_t channels) {
  const std::int64_t column_bytes = std::max<std::int64_t>(
      1, (source.height() + target.height()) * static_cast<std::int64_t>(channels) * 4);
  const std::int64_t per = column_bytes <= kStripBudget ? kStripBudget / column_bytes : 0;
  const std::int64_t w = per >= 65 ? per : 64;
  return w / 64 * 64;
}

std::vector<PieceGroup> group_pieces(std::vector<StripResult> &&strips,
                                     const raster::Surface &output) {
  std::vector<PieceGroup> groups;
  const std::vector<float> fill = raster::default_pixel_f32(output);
  for (StripResult &s : strips) {
    // Origins that agree above their low eight bits share a column: 200 and 250 do, while 250 and
    // 260 XOR to 510 and open a new group. Only the last group is compared, so pieces of one
    // column must arrive next to each other.
    if (groups.empty() || (s.rect.x0 ^ groups.back().pieces.front().rect.x0) > 255)
      groups.push_back({{}, raster::new_surface_filled(output.format, fill)});
    groups.back().pieces.push_back({s.rect, std::move(s.samples)});
  }
  for (PieceGroup &g : groups) {
    geom::IntRect all;
    for (const FilterPiece &p : g.pieces)
      all = geom::int_rect_union(all, p.rect);
    const raster::TileRange range = raster::tile_range(all);
    // A piece may cover just part of a tile. Without the tile's present contents, the rest of it
    // would hold the default fill and overwrite good pixels when the tile is moved back.
    for (std::int32_t ty = range.ty0; ty <= range.ty1 && !range.empty(); ++ty)
      for (std::int32_t tx = range.tx0; tx <= range.tx1; ++tx)
        if (const auto it = output.tiles.find({tx, ty}); it != output.tiles.end())
          g.surface.tiles[{tx, ty}] = it->second;
  }
  return groups;
}

void write_piece_groups(std::vector<PieceGroup> &groups, const raster::Surface *mask,
                        const raster::Surface &source, bool has_alpha) {
  const std::size_t c = source.format.samples_per_pixel();
  // Groups own distinct tile columns; nothing here is cancelled once the strip is made.
  (void)base::parallel_bands(0, static_cast<std::int64_t>(groups.size()), 1,
                             [&](std::int64_t begin, std::int64_t end) {
                               for (std::int64_t i = begin; i < end; ++i) {
                                 PieceGroup &g = groups[static_cast<std::size_t>(i)];
                                 for (FilterPiece &p : g.pieces) {
                                   // Blends the blurred samples with the unblurred source pixels
                                   // by the mask before they are written; without a mask they go
                                   // out unchanged.
                                   if (mask) {
                                     FloatImage under{{}, p.rect, c};
                                     raster::read_rect_f32_reuse(source, p.rect, under.data);
                                     blend_tile_by_mask(p.samples, p.rect, *mask, under, has_alpha);
                                   }
                                   raster::write_rect_f32(g.surface, p.rect, p.samples);
                                 }
                               }
                             });
}

// Negative and NaN radii fail the comparison and become 0; 4.4 becomes 4 and 4.5 becomes 5.
float rounded_radius(float radius) noexcept { return radius > 0 ? std::round(radius) : 0.0f; }

} // namespace

std::optional<BoxPlan> separable_plan(const FilterKind &kind) {
  if (const auto *g = std::get_if<kinds::GaussianBlur>(&kind))
    return box_plan(kGaussianBlurKind, g->radius);
  if (const auto *b = std::get_if<kinds::BoxBlur>(&kind))
    return box_plan(kBoxBlurKind, rounded_radius(b->radius));
  return std::nullopt;
}

std::optional<raster::Surface>
run_separable_route(raster::Surface output, const raster::Surface &source,
                    const geom::IntRect &target, const raster::Surface *selection_mask,
                    const std::optional<geom::IntRect> &clip, const BoxPlan &plan,
                    const FilterControl &control) {
  const std::size_t c = source.format.samples_per_pixel();
  const bool has_alpha = source.format.alpha;
  // The reach is the sum of the half widths, since each pass widens the last: 9, 9 and 11 give 4 +
  // 4 + 5 = 13. It is capped at the int32 maximum.
  std::int64_t g = 0;
  for (const std::uint32_t w : plan)
    g = std::min<std::int64_t>(g + w / 2, std::numeric_limits<std::int32_t>::max());
  geom::IntRect src{raster::saturate_i32(target.x0 - g), raster::saturate_i32(target.y0 - g),
                    raster::saturate_i32(target.x1 + g), raster::saturate_i32(target.y1 + g)};
  // A clip that misses the source area altogether is ignored, as it would leave nothing to read.
  if (clip && !raster::intersect(*clip, src).empty())
    src = raster::intersect(*clip, src);

  const RowSource rows = [&source](const geom::IntRect &row, std::vector<float> &pixels) {
    raster::read_rect_f32_reuse(source, row, pixels);
  };
  const std::int64_t w = strip_width(src, target, c);
  // Rounds up so that a narrower last strip is counted: 5000 columns at 1984 make 3 strips.
  const std::int64_t strip_count = (target.width() + w - 1) / w;
  std::int64_t done = 0;
  for (std::int64_t x = target.x0; x < target.x1; x += w) {
    const geom::IntRect strip{static_cast<std::int32_t>(x), target.y0,
                              static_cast<std::int32_t>(std::min<std::int64_t>(x + w, target.x1)),
                              target.y1};
    std::optional<std::vector<StripResult>> pieces =
        multi_box_blur_strips(src, rows, strip, c, has_alpha, plan, control);
    // Stopping drops the partly written output, so the caller never receives a mix of blurred and
    // unblurred strips.
    if (!pieces)
      return std::nullopt;
    std::vector<PieceGroup> groups = group_pieces(std::move(*pieces), output);
    write_piece_groups(groups, selection_mask, source, has_alpha);
    // Runs after the parallel writes have finished, so the output's tile map is changed by one
    // thread only.
    for (PieceGroup &group : groups)
      for (auto &[key, tile] : group.surface.tiles)
        output.tiles[key] = std::move(tile);
    // The strips account for 98% of the progress; the remainder is reported once pruning is done.
    const float f = static_cast<float>(++done) * 0.98f / static_cast<float>(strip_count);
    if (std::isfinite(f))
      base::report(control.progress, std::min(f, 1.0f));
  }
  raster::prune_default_tiles(output);
  base::report(control.progress, 1.0f);
  return output;
}

} // namespace algo
