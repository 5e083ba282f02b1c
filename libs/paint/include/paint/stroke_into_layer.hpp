#pragma once
// Whole strokes onto a surface, and the live composite of several renderers (a stroke and its
// mirrored copies under painting symmetry) into a layer.
//
// render_stroke_into_layer restores from `base` the tiles the previous call painted
// provisionally (the tail a stroke holds back until it ends), merges the renderers' strokes by
// the per-pixel maximum of coverage, so overlapping mirrored copies never add up to more than
// either alone, and composites the merged stroke from `base` over the tiles that changed or were
// provisional. The caller keeps the `LiveSymmetry` record for the stroke's duration and passes
// `refresh_all` on the first call and whenever the set of copies changes. All renderers were
// made for the target's pixel format and have been fed the newest points.

#include "paint/brush.hpp"
#include "paint/stroke_point.hpp"
#include "paint/stroke_renderer.hpp"

#include "geom/rect.hpp"
#include "raster/surface.hpp"

#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

namespace paint {

struct LiveSymmetry {
  std::unordered_set<std::uint64_t> touched; // tiles holding provisional paint
  geom::IntRect bounds;                      // the merged stroke's bounds at the previous call
};

// The region of `target` that changed in this call.
geom::IntRect render_stroke_into_layer(std::span<StrokeRenderer *const> renderers,
                                       LiveSymmetry &live, bool refresh_all,
                                       const raster::Surface &base, raster::Surface &target,
                                       const raster::Surface *mask, bool preserve_transparency);

// Paints a whole stroke; gives its bounds, (0, 0, 0, 0) and no change for no points.
geom::IntRect render_stroke_on_surface(raster::Surface &target, const BrushSettings &settings,
                                       std::span<const StrokePoint> points,
                                       const raster::Surface *mask, bool preserve_transparency,
                                       float scale);

} // namespace paint
