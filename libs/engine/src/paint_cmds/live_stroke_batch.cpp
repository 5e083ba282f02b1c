/*
 * Turns each batch of pointer samples into dabs and composites them from the stroke's base surface
 * into the working document. The batch first feeds the main renderer and the mirrored ones, then
 * makes the document copy unshared, resolves the edit target and picks one of two painting paths.
 * Without a distinct mirror, the previous provisional area is put back from the base before
 * settled and new provisional paint are applied. With one, all participating renderers are painted
 * together. Both paths keep `dirty` in the stroke, which is how a batch knows what its predecessor
 * left behind.
 */
#include "paint_cmds/live_stroke.hpp"

#include "channel_cmds/edit_target_surface.hpp"

#include "paint/stroke_composite.hpp"
#include "raster/region.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr double kMirrorTolerance = 1e-6;

// Compares positions over the shorter length only, so an empty list never differs; pressure, tilt
// and the other values are ignored.
bool differs(std::span<const paint::StrokePoint> a, std::span<const paint::StrokePoint> b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (std::abs(a[i].x - b[i].x) > kMirrorTolerance ||
        std::abs(a[i].y - b[i].y) > kMirrorTolerance)
      return true;
  return false;
}

void copy_base(const raster::Surface &base, raster::Surface &target, const geom::IntRect &rect) {
  if (!rect.empty())
    raster::write_rect_f32(target, rect, raster::read_rect_f32(base, rect));
}

// Every mirror with a matching point list gets its dabs even while it still coincides with the
// drawn stroke. When it first departs, its renderer therefore already holds the whole stroke. A
// `distinct` entry is set here and never cleared.
void feed_mirrors(LiveStroke &stroke, std::span<const paint::StrokePoint> points) {
  if (!stroke.symmetry)
    return;
  const auto copies = engine::mirror_stroke_points(*stroke.symmetry, points);
  const std::size_t n = std::min({copies.size(), stroke.mirrors.size(), stroke.distinct.size()});
  for (std::size_t d = 0; d < n; ++d) {
    if (differs(copies[d], points))
      stroke.distinct[d] = true;
    paint::render_dabs(stroke.mirrors[d], copies[d]);
    paint::flush_pending_dabs(stroke.mirrors[d]);
  }
}

// Composites the drawn stroke and its distinct mirrors in one pass, returning the area that
// changed.
geom::IntRect paint_symmetric(LiveStroke &stroke, raster::Surface &target,
                              const raster::Surface *mask) {
  std::vector<paint::StrokeRenderer *> renderers{&stroke.renderer};
  for (std::size_t d = 0; d < stroke.mirrors.size() && d < stroke.distinct.size(); ++d)
    if (stroke.distinct[d])
      renderers.push_back(&stroke.mirrors[d]);
  const std::size_t painted_count = renderers.size() - 1;
  geom::IntRect restored;
  bool full = false;
  if (stroke.restore) {
    // A mirror that joined since the last batch forces a full repaint: with one mirror painted the
    // generation is 2, and a second one makes the expected value 3.
    full = stroke.restore->generation != painted_count + 1;
  } else {
    // On the first symmetric batch the target may still carry provisional paint from the single
    // path, which `live` knows nothing about, so it is put back from the base here.
    copy_base(stroke.base, target, stroke.dirty);
    restored = stroke.dirty;
    stroke.restore = RestoreMap{};
    full = true;
  }
  // Read before rendering, because the call receives `live` by reference as its running record.
  const geom::IntRect previous = stroke.restore->live.bounds;
  const geom::IntRect painted =
      paint::render_stroke_into_layer(renderers, stroke.restore->live, full, stroke.base, target,
                                      mask, stroke.preserve_transparency);
  stroke.dirty = geom::int_rect_union(stroke.dirty, previous);
  stroke.restore->generation = painted_count + 1;
  return geom::int_rect_union(restored, painted);
}

// Restores, paints settled dabs, then paints the provisional tail, in that order; the result
// covers all three areas.
geom::IntRect paint_single(LiveStroke &stroke, raster::Surface &target,
                           const raster::Surface *mask) {
  const geom::IntRect restored = stroke.dirty;
  stroke.dirty = {};
  if (!restored.empty()) {
    copy_base(stroke.base, target, restored);
    // Copying the base also wipes settled paint inside the rectangle, so those tiles are marked
    // for compositing again.
    paint::mark_dirty_tiles(stroke.renderer.tiles, restored);
  }
  geom::IntRect changed = geom::int_rect_union(
      restored, paint::apply_stroke_to_surface(stroke.renderer, stroke.base, target, mask,
                                               stroke.preserve_transparency, false));
  // The tail comes as a separate renderer, leaving the stroke's own one without it; its area is
  // remembered for the next batch to remove.
  if (auto provisional = paint::render_stroke(stroke.renderer)) {
    stroke.dirty = paint::apply_stroke_to_surface(*provisional, stroke.base, target, mask,
                                                  stroke.preserve_transparency, false);
    changed = geom::int_rect_union(changed, stroke.dirty);
  }
  return changed;
}

} // namespace

EngineResult<geom::IntRect> paint_live_stroke_batch(LiveStroke &stroke,
                                                    std::span<const paint::StrokePoint> points) {
  paint::render_dabs(stroke.renderer, points);
  paint::flush_pending_dabs(stroke.renderer);
  feed_mirrors(stroke, points);
  // Must come before the target is resolved, since the resolved surface belongs to the document it
  // was looked up in.
  if (stroke.document.use_count() > 1)
    stroke.document = std::make_shared<doc::Document>(*stroke.document);
  auto target = resolve_edit_target(*stroke.document, stroke.layer, stroke.params.json());
  if (!target)
    return std::unexpected(target.error());
  const raster::Surface *mask = stroke.selection ? &*stroke.selection : nullptr;
  const bool symmetric =
      std::find(stroke.distinct.begin(), stroke.distinct.end(), true) != stroke.distinct.end();
  return symmetric ? paint_symmetric(stroke, *target->surface, mask)
                   : paint_single(stroke, *target->surface, mask);
}

} // namespace engine
