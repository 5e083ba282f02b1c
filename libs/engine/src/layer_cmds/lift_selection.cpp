/*
 * Splits a surface in two by the selection's coverage: a piece that takes the covered share of the
 * alpha, and a source with that share removed or painted over. The work is done on float buffers
 * for one rectangle, and both results are new surfaces, so the document is only read. Everything
 * that can fail for lack of a selection, layer, pixels or mask is checked before any pixel is
 * touched.
 */
#include "layer_cmds/lift_selection.hpp"

#include "layer_cmds/fill_region.hpp"
#include "layer_cmds/structure_support.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "raster/format_conversion.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <algorithm>

namespace engine {
namespace {

// Rectangles that don't overlap give a zero rectangle instead of one with inverted edges.
geom::IntRect intersect(const geom::IntRect &a, const geom::IntRect &b) {
  const geom::IntRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                        std::min(a.y1, b.y1)};
  return r.empty() ? geom::IntRect{0, 0, 0, 0} : r;
}

} // namespace

EngineResult<LiftResult> lift_selection(const doc::Document &document, std::uint64_t id, bool copy,
                                        const std::array<float, 4> &hole, LiftTarget target) {
  if (!document.selection)
    return std::unexpected(EngineError::message("no selection"));
  const doc::Layer *layer = doc::find_layer_by_id(document.layers, id);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(id));
  const raster::Surface *source = nullptr;
  if (target == LiftTarget::Pixels) {
    const auto *raster = std::get_if<doc::RasterContent>(&layer->content);
    if (!raster)
      return std::unexpected(EngineError::message("the layer has no pixels to move"));
    source = &raster->surface;
  } else {
    if (!layer->mask)
      return std::unexpected(EngineError::message("the layer has no mask"));
    source = &layer->mask->surface;
  }
  color::PixelFormat with_alpha = source->format;
  with_alpha.alpha = true;
  // The piece needs an alpha channel to carry the coverage, so a source without one is converted
  // first.
  const raster::Surface readable =
      source->format.alpha ? *source : raster::convert_pixel_format(*source, with_alpha);
  LiftResult result{id, target == LiftTarget::Pixels ? readable : *source,
                    raster::new_surface(with_alpha), target};
  // In these two cases the source is painted with `hole` instead of being made transparent. A copy
  // does neither.
  const bool fill_hole =
      !copy && (target == LiftTarget::Mask || layer_cmds::is_background(document, id));
  const raster::Surface &selection = document.selection->surface;
  const geom::IntRect rect = intersect(
      raster::content_bounds(selection),
      target == LiftTarget::Pixels ? raster::content_bounds(readable) : doc::canvas_rect(document));
  // With nothing to lift, the result is an unchanged source and an empty piece, not an error.
  if (rect.empty())
    return result;
  std::vector<float> pixels = raster::read_rect_f32(readable, rect);
  std::vector<float> piece = pixels;
  const std::vector<float> coverage = raster::read_rect_f32(selection, rect);
  const std::size_t samples = with_alpha.samples_per_pixel();
  const std::size_t alpha = with_alpha.alpha_index();
  for (std::size_t i = 0; i < coverage.size(); ++i) {
    float *p = &piece[i * samples];
    // Colour is cleared along with alpha, so unselected pixels leave nothing behind in the piece.
    if (coverage[i] <= 0)
      std::fill(p, p + samples, 0.0f);
    else
      p[alpha] *= coverage[i];
    // The two shares add up to the old alpha: 0.8 under coverage 0.25 puts 0.2 in the piece and
    // leaves 0.6 here.
    if (!copy && !fill_hole)
      pixels[i * samples + alpha] *= 1 - coverage[i];
  }
  if (target == LiftTarget::Pixels && !copy && !fill_hole)
    raster::write_rect_f32_parallel(result.source, rect, pixels);
  if (fill_hole)
    if (auto filled = fill_region_with_color(result.source, rect, hole, &selection); !filled)
      return std::unexpected(filled.error());
  raster::prune_default_tiles(result.source);
  raster::write_rect_f32_parallel(result.piece, rect, piece);
  raster::prune_default_tiles(result.piece);
  return result;
}

} // namespace engine
