/*
 * Carries a stroke from input points to tile coverage. The stepper turns points into dabs that
 * queue in pending, and a flush stamps each one into a scratch mask and accumulates it in the
 * tiles. Feeding and flushing may alternate many times; finish_stroke comes last, because it
 * releases what the stepper still holds back. A preview of the finished stroke is made by ending a
 * copy, so the live renderer stays as it was.
 */
#include "paint/stroke_renderer.hpp"

#include "paint/dab_stamp.hpp"
#include "paint/stroke_composite.hpp"

#include <array>

#include <unordered_set>

namespace paint {

StrokeRenderer stroke_renderer_new(const BrushSettings &settings,
                                   std::optional<color::PixelFormat> format, float zoom) {
  StrokeRenderer renderer;
  renderer.params = dab_params_from_settings(settings);
  renderer.stepper = stroke_stepper_new(settings, zoom);
  renderer.format = format;
  // Without a format the channel count is unknown, and erasing needs no colour, so both cases
  // record plain coverage.
  renderer.per_pixel_color = settings.color_dynamics.enabled && format && !settings.erase;
  if (renderer.per_pixel_color)
    renderer.tiles.channels = static_cast<std::uint32_t>(format->color_channels());
  return renderer;
}

void render_dabs(StrokeRenderer &renderer, std::span<const StrokePoint> points) {
  feed_stroke_points(renderer.stepper, points, renderer.pending);
}

void flush_pending_dabs(StrokeRenderer &renderer) {
  for (const Dab &dab : renderer.pending) {
    const geom::IntRect rect = dab_bounds(renderer.params, dab);
    const bool wet = renderer.params.settings.wet_edges;
    stamp_dab(renderer.params, dab, rect, renderer.scratch_mask,
              wet ? &renderer.scratch_wet : nullptr);
    std::array<float, 5> colour{};
    std::size_t colours = 0;
    if (renderer.per_pixel_color)
      colours = dab_color_values(*renderer.format, dab.color, colour.data());
    // Empty colour or wet spans tell accumulate_mask to leave that plane out.
    accumulate_mask(renderer.tiles, rect, renderer.scratch_mask, dab.opacity,
                    std::span(colour.data(), colours),
                    wet ? std::span<const float>(renderer.scratch_wet) : std::span<const float>());
  }
  renderer.stamped += renderer.pending.size();
  renderer.pending.clear();
}

void render_and_flush(StrokeRenderer &renderer, std::span<const StrokePoint> points) {
  render_dabs(renderer, points);
  flush_pending_dabs(renderer);
}

void finish_stroke(StrokeRenderer &renderer) {
  end_stroke(renderer.stepper, renderer.pending);
  flush_pending_dabs(renderer);
}

std::vector<Dab> pending_end_dabs(const StrokeRenderer &renderer) {
  StrokeStepper copy = renderer.stepper;
  std::vector<Dab> dabs;
  end_stroke(copy, dabs);
  return dabs;
}

// Returns nullopt when ending the stroke would add no dab, since the live tiles are then already
// complete.
std::optional<StrokeRenderer> render_stroke(const StrokeRenderer &renderer) {
  StrokeStepper ended = renderer.stepper;
  std::vector<Dab> dabs;
  end_stroke(ended, dabs);
  if (dabs.empty())
    return std::nullopt;
  std::unordered_set<std::uint64_t> touched;
  for (const Dab &dab : dabs) {
    const geom::IntRect r = dab_bounds(renderer.params, dab);
    if (r.empty())
      continue;
    // The right and bottom edges are exclusive, hence the - 1: x1 = 128 ends in tile 127 >> 6 = 1,
    // not 2.
    for (std::int32_t ty = r.y0 >> 6; ty <= (r.y1 - 1) >> 6; ++ty)
      for (std::int32_t tx = r.x0 >> 6; tx <= (r.x1 - 1) >> 6; ++tx)
        touched.insert(pack_key({tx, ty}));
  }
  const std::vector<std::uint64_t> keys(touched.begin(), touched.end());
  StrokeRenderer preview;
  preview.stepper = std::move(ended);
  preview.params = renderer.params;
  // Copies only the tiles the end dabs can reach, so the cost follows the tail and not the length
  // of the stroke.
  preview.tiles = snapshot_tiles(renderer.tiles, nullptr, keys);
  preview.stamped = renderer.stamped;
  preview.format = renderer.format;
  preview.per_pixel_color = renderer.per_pixel_color;
  preview.pending = std::move(dabs);
  flush_pending_dabs(preview);
  for (const auto &[key, tile] : preview.tiles.tiles)
    preview.tiles.dirty.insert(key);
  return preview;
}

} // namespace paint
