/*
 * Makes a new layer from the pixels of the active one, either copying them or cutting them out.
 * The selected area, weighted by the selection's coverage, is lifted into a fresh surface; a cut
 * then clears the same area in a working copy of the document, and the new layer is inserted into
 * that copy. The copy is committed as one history step at the end, so an earlier failure leaves
 * the current document as it was. Copying without a selection takes a shorter path and duplicates
 * whole layers.
 */
#include "layer_cmds/layer_via_commands.hpp"

#include "channel_cmds/edit_target_surface.hpp"
#include "layer_cmds/duplicate_layer_commands.hpp"
#include "layer_cmds/fill_region.hpp"
#include "layer_cmds/structure_support.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "base/parallel.hpp"
#include "color/mode_conversion.hpp"
#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <type_traits>

namespace engine {
namespace {

constexpr std::int64_t band_rows = 64;

// Rectangles are half-open, so {0, 0, 10, 10} and {5, 5, 20, 20} share {5, 5, 10, 10}. An empty
// overlap becomes all zeros instead of keeping crossed corners.
geom::IntRect intersect(const geom::IntRect &a, const geom::IntRect &b) {
  const geom::IntRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                        std::min(a.y1, b.y1)};
  return r.empty() ? geom::IntRect{0, 0, 0, 0} : r;
}

// Coverage per pixel of the rectangle: the selection's, or 1 everywhere without one.
std::vector<float> coverage_of(const raster::Surface *selection, const geom::IntRect &rect) {
  if (!selection)
    return std::vector<float>(static_cast<std::size_t>(rect.x1 - rect.x0) *
                                  static_cast<std::size_t>(rect.y1 - rect.y0),
                              1.0f);
  return raster::read_rect_f32(*selection, rect);
}

// `apply(pixel, coverage)` on every pixel of a region buffer, in parallel bands of rows.
template <class Apply>
void for_each_pixel(std::vector<float> &pixels, const std::vector<float> &coverage,
                    std::size_t samples, std::int64_t width, std::int64_t height, Apply apply) {
  (void)base::parallel_bands(0, height, band_rows, [&](std::int64_t begin, std::int64_t end) {
    // A band covers whole rows, so bands share no pixel: rows 64 to 128 at width 10 are pixels 640
    // to 1279. `apply` runs concurrently and must write nothing but the pixel it is given.
    for (std::int64_t i = begin * width; i < end * width; ++i)
      apply(&pixels[static_cast<std::size_t>(i) * samples], coverage[static_cast<std::size_t>(i)]);
  });
}

} // namespace

// Returns a surface in the source's format, with the pixels at their old canvas position. Without
// a selection the area is the source's own content; either way it is cut to the canvas, and an
// empty area gives an empty surface, which the caller has to test for.
raster::Surface lift_selected_pixels(const raster::Surface &source,
                                     const raster::Surface *selection,
                                     const geom::IntRect &canvas) {
  raster::Surface lifted = raster::new_surface(source.format);
  const geom::IntRect rect =
      intersect(raster::content_bounds(selection ? *selection : source), canvas);
  if (rect.empty())
    return lifted;
  std::vector<float> pixels = raster::read_rect_f32(source, rect);
  const std::vector<float> coverage = coverage_of(selection, rect);
  const std::size_t samples = source.format.samples_per_pixel();
  const std::size_t alpha = source.format.alpha_index();
  const bool has_alpha = source.format.alpha;
  for_each_pixel(pixels, coverage, samples, rect.x1 - rect.x0, rect.y1 - rect.y0,
                 [&](float *pixel, float m) {
                   // Coverage scales alpha and leaves the colours alone, so soft selection edges
                   // keep their true colour: alpha 0.8 under coverage 0.5 is lifted as 0.4.
                   if (has_alpha)
                     pixel[alpha] *= m;
                 });
  raster::write_rect_f32_parallel(lifted, rect, pixels);
  raster::prune_default_tiles(lifted);
  return lifted;
}

// Changes the document it is handed and commits nothing, so callers pass a working copy and can
// drop it on failure. The Background is filled with the background colour, a layer with alpha is
// erased, and a surface without alpha is blended towards the colour.
EngineResult<void> clear_selection_area(doc::Document &document, std::uint64_t layer,
                                        const std::array<float, 4> &background) {
  const bool on_background = layer_cmds::is_background(document, layer);
  const auto target = check_layer_target_editable(document, layer, nlohmann::json::object());
  if (!target)
    return std::unexpected(target.error());
  raster::Surface &surface = **target;
  const raster::Surface *selection = document.selection ? &document.selection->surface : nullptr;
  const geom::IntRect canvas = doc::canvas_rect(document);
  // Without a selection the whole canvas is cleared, not just the painted part.
  const geom::IntRect rect =
      selection ? intersect(raster::content_bounds(*selection), canvas) : canvas;
  if (rect.empty())
    return {};
  // The Background stays opaque: it is painted with alpha 1 rather than erased, with the selection
  // passed along as the fill's mask.
  if (on_background) {
    if (auto filled = fill_region_with_color(
            surface, rect, {background[0], background[1], background[2], 1}, selection);
        !filled)
      return filled;
    raster::prune_default_tiles(surface);
    return {};
  }
  std::vector<float> pixels = raster::read_rect_f32(surface, rect);
  const std::vector<float> coverage = coverage_of(selection, rect);
  const std::size_t samples = surface.format.samples_per_pixel();
  // Converted to the surface's own colour format, because the blend below works on raw samples.
  const std::vector<float> fill = color::rgb_to_pixel_values(
      surface.format, {background[0], background[1], background[2], 1.0f});
  const std::size_t alpha = surface.format.alpha_index();
  const std::size_t colours = surface.format.color_channels();
  const bool has_alpha = surface.format.alpha;
  for_each_pixel(pixels, coverage, samples, rect.x1 - rect.x0, rect.y1 - rect.y0,
                 [&](float *pixel, float m) {
                   if (!has_alpha) {
                     // Moves each colour sample towards the fill by the coverage: 0.2 with fill
                     // 1.0 and coverage 0.25 becomes 0.4.
                     for (std::size_t c = 0; c < colours; ++c)
                       pixel[c] += (fill[c] - pixel[c]) * m;
                   } else {
                     // The counterpart of the lift: from alpha 0.8 at coverage 0.25 the new layer
                     // gets 0.2 and 0.6 stays behind.
                     pixel[alpha] *= 1.0f - m;
                     // A wholly erased pixel is transparent black, so it no longer counts as
                     // painted and its tile can be pruned.
                     if (pixel[alpha] <= 0.0f)
                       std::fill(pixel, pixel + samples, 0.0f);
                   }
                 });
  raster::write_rect_f32_parallel(surface, rect, pixels);
  raster::prune_default_tiles(surface);
  return {};
}

} // namespace engine

namespace engine::layer_cmds {
namespace {

using nlohmann::json;

// The pixels a layer shows: a pixel layer's surface, or the rendering a type, shape or smart
// object layer keeps; groups, adjustments and fills have none.
const raster::Surface *pixel_source(const doc::Layer &layer) {
  // The second branch accepts any content type with a `cache` member, so a new type of that kind
  // works without a change here. An empty cache gives null, which lift reports as a layer without
  // pixels. The pointer refers into the layer and lives no longer than it.
  return std::visit(
      [](const auto &content) -> const raster::Surface * {
        using Content = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<Content, doc::RasterContent>)
          return &content.surface;
        else if constexpr (requires { content.cache; })
          return content.cache ? &*content.cache : nullptr;
        else
          return nullptr;
      },
      layer.content);
}

EngineResult<json> duplicate_active(Engine &engine, std::uint64_t active) {
  const DocumentEntry *entry = active_entry(engine);
  doc::Document next = *entry->state;
  const doc::Layer *source = doc::find_layer_by_id(next.layers, active);
  if (!source)
    return std::unexpected(EngineError::no_such_layer(active));
  // The copy and its name are finished before insert_layer, because `source` points into the very
  // layer list that the insertion changes.
  doc::Layer copy = doc::duplicate_layer(*source);
  copy.name = doc::copy_name(next, source->name);
  // The duplicate starts unlocked even if its source was locked.
  copy.locks = {};
  const std::uint64_t id = doc::insert_layer(next, active, std::move(copy));
  commit_document_state(engine, std::move(next), "Layer Via Copy", {false, id});
  return json{{"layer", id}};
}

EngineResult<json> lift(Engine &engine, bool cut) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  if (!entry->active_layer)
    return std::unexpected(EngineError::message("no active layer"));
  const std::uint64_t active = *entry->active_layer;
  const doc::Document &current = *entry->state;
  // Just a copy takes this path. A cut without a selection goes on below, lifting the layer's
  // content within the canvas and then clearing the canvas area.
  if (!cut && !current.selection) {
    if (selected_layer_ids(*entry).size() > 1)
      return duplicate_selected_layers(engine, true, "Layer Via Copy");
    return duplicate_active(engine, active);
  }
  const doc::Layer *layer = doc::find_layer_by_id(current.layers, active);
  const raster::Surface *source = layer ? pixel_source(*layer) : nullptr;
  if (!source)
    return std::unexpected(EngineError::message("the active layer has no pixels"));
  raster::Surface lifted =
      lift_selected_pixels(*source, current.selection ? &current.selection->surface : nullptr,
                           doc::canvas_rect(current));
  // Tested on the lifted result, so it also catches a selection that lies over transparent pixels,
  // before any document copy is made.
  if (raster::content_bounds(lifted).empty())
    return std::unexpected(
        EngineError::message("Could not complete the command: the selected area is empty"));
  doc::Document next = current;
  // Runs after the lift and on `next`, so the pixels were read from the unchanged document. If the
  // layer cannot be edited, the error returns before the commit and nothing has changed.
  if (cut)
    if (auto cleared = clear_selection_area(next, active, engine.background); !cleared)
      return std::unexpected(cleared.error());
  doc::Layer fresh = new_pixel_layer(doc::unique_layer_name(next, "Layer"), std::move(lifted));
  const std::uint64_t id = doc::insert_layer(next, active, std::move(fresh));
  commit_document_state(engine, std::move(next), cut ? "Layer Via Cut" : "Layer Via Copy",
                        {false, id});
  return json{{"layer", id}};
}

} // namespace

EngineResult<json> layer_via_copy(Engine &engine, const json &) { return lift(engine, false); }

EngineResult<json> layer_via_cut(Engine &engine, const json &) { return lift(engine, true); }

} // namespace engine::layer_cmds
