/*
 * Renders strokes into a layer by compositing them over a base without the stroke. For a live
 * stroke, each renderer gets a preview of its end, the tiles of all renderers are merged into one,
 * the affected area is restored from base and the merge is composited once. The LiveSymmetry
 * carries the previewed tiles and the bounds to the next call, so that an old preview can be
 * wiped. A finished stroke can also be drawn in a single call.
 */
#include "paint/stroke_into_layer.hpp"

#include "paint/stroke_composite.hpp"

#include "raster/region.hpp"
#include "raster/tile.hpp"

#include <algorithm>
#include <optional>

namespace paint {
namespace {

void add_all_keys(const StrokeTiles &tiles, std::unordered_set<std::uint64_t> &into) {
  for (const auto &[key, tile] : tiles.tiles)
    into.insert(key);
}

void restore_tile(const raster::Surface &base, raster::Surface &target, const geom::IntRect &r) {
  raster::write_rect_f32(target, r, raster::read_rect_f32(base, r));
}

} // namespace

geom::IntRect render_stroke_into_layer(std::span<StrokeRenderer *const> renderers,
                                       LiveSymmetry &live, bool refresh_all,
                                       const raster::Surface &base, raster::Surface &target,
                                       const raster::Surface *mask, bool preserve_transparency) {
  // Last call's preview tiles must be redone even when no new dab reaches them, or their
  // provisional dabs would stay visible.
  std::unordered_set<std::uint64_t> restore = std::move(live.touched);
  live.touched.clear();
  for (StrokeRenderer *r : renderers) {
    for (const std::uint64_t key : r->tiles.dirty)
      restore.insert(key);
    r->tiles.dirty.clear();
    if (refresh_all)
      add_all_keys(r->tiles, restore);
  }
  std::vector<std::optional<StrokeRenderer>> previews;
  previews.reserve(renderers.size());
  std::unordered_set<std::uint64_t> provisional;
  for (StrokeRenderer *r : renderers) {
    previews.push_back(render_stroke(*r));
    if (previews.back())
      add_all_keys(previews.back()->tiles, provisional);
  }
  restore.insert(provisional.begin(), provisional.end());
  if (renderers.empty())
    return {};
  const std::vector<std::uint64_t> keys(restore.begin(), restore.end());
  StrokeRenderer merged;
  merged.params = renderers.front()->params;
  merged.format = renderers.front()->format;
  merged.per_pixel_color = renderers.front()->per_pixel_color;
  for (std::size_t i = 0; i < renderers.size(); ++i) {
    const StrokeTiles *preview = previews[i] ? &previews[i]->tiles : nullptr;
    // The cut holds only tiles in keys, so the full composite below is limited to those that need
    // redrawing.
    StrokeTiles cut = snapshot_tiles(renderers[i]->tiles, preview, keys);
    if (i == 0)
      merged.tiles = std::move(cut);
    else
      merge_stroke_tiles(merged.tiles, cut);
  }
  std::vector<StrokeTileKey> sorted;
  sorted.reserve(keys.size());
  for (const std::uint64_t key : keys)
    sorted.push_back(unpack_key(key));
  std::sort(sorted.begin(), sorted.end());
  geom::IntRect changed;
  for (const StrokeTileKey key : sorted) {
    // live.bounds still belongs to the previous call here, so this restores what could have been
    // painted then. Newly painted area enters changed through the merged bounds below.
    const geom::IntRect r = raster::intersect(stroke_tile_rect(key), live.bounds);
    if (!r.empty()) {
      restore_tile(base, target, r);
      changed = geom::int_rect_union(changed, r);
    }
    if (merged.tiles.tiles.contains(pack_key(key))) {
      const geom::IntRect painted = raster::intersect(stroke_tile_rect(key), merged.tiles.bounds);
      if (!painted.empty())
        changed = geom::int_rect_union(changed, painted);
    }
  }
  apply_stroke_to_surface(merged, base, target, mask, preserve_transparency, true);
  live.touched = std::move(provisional);
  live.bounds = merged.tiles.bounds;
  return changed;
}

geom::IntRect render_stroke_on_surface(raster::Surface &target, const BrushSettings &settings,
                                       std::span<const StrokePoint> points,
                                       const raster::Surface *mask, bool preserve_transparency,
                                       float scale) {
  if (points.empty())
    return {};
  const raster::Surface base = target;
  StrokeRenderer renderer = stroke_renderer_new(settings, target.format, scale);
  render_and_flush(renderer, points);
  // Must come before compositing: a stroke of one point is still held in the stepper and would
  // leave no mark.
  finish_stroke(renderer);
  return apply_stroke_to_surface(renderer, base, target, mask, preserve_transparency, true);
}

} // namespace paint
