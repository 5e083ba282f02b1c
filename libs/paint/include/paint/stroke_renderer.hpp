#pragma once
// The stroke renderer paints one copy of one stroke into its stroke tile buffer: it owns the
// stepper that turns input points into dabs, the pending dab list, the clamped brush and the
// tiles. Painting symmetry uses one renderer per mirrored copy.
//
// Calling order: stroke_renderer_new; then per batch render_dabs (stepping, dabs queued) and
// flush_pending_dabs (queued dabs stamped, in order); composite as the caller wishes
// (stroke_composite.hpp); at the end finish_stroke and a last composite. Splitting the points
// into other batches gives the same tiles. render_stroke gives, between batches, a copy holding
// only the tiles that ending the stroke now would touch, with those dabs stamped and every tile
// dirty; the live renderer is not changed. A renderer belongs to one thread; the mask scratch
// and the dab list keep their storage between batches, so stamping allocates nothing per dab
// beyond new tiles.

#include "paint/brush.hpp"
#include "paint/dab_params.hpp"
#include "paint/stroke_point.hpp"
#include "paint/stroke_stepper.hpp"
#include "paint/stroke_tiles.hpp"

#include "pixel/pixel_format.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace paint {

struct StrokeRenderer {
  StrokeStepper stepper;
  std::vector<float> scratch_mask;
  std::vector<float> scratch_wet;
  std::vector<Dab> pending;
  DabParams params; // the clamped brush and its prepared tip
  StrokeTiles tiles;
  std::uint64_t stamped = 0;
  std::optional<color::PixelFormat> format; // none: coverage only
  bool per_pixel_color = false; // colour dynamics deposit each dab's colour into the tiles
  std::vector<float> work;      // compositing buffer, reused between calls
};

// `format` none makes a renderer that only produces the stroke's coverage.
StrokeRenderer stroke_renderer_new(const BrushSettings &settings,
                                   std::optional<color::PixelFormat> format, float zoom);
void render_dabs(StrokeRenderer &renderer, std::span<const StrokePoint> points);
void flush_pending_dabs(StrokeRenderer &renderer);
void render_and_flush(StrokeRenderer &renderer, std::span<const StrokePoint> points);
void finish_stroke(StrokeRenderer &renderer);
// The dabs that ending the stroke now would add.
std::vector<Dab> pending_end_dabs(const StrokeRenderer &renderer);
// The provisional rendering of what the renderer still holds back, or none.
std::optional<StrokeRenderer> render_stroke(const StrokeRenderer &renderer);

} // namespace paint
