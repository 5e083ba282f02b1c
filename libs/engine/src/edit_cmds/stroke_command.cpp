/*
 * Paints a stroke in one pass over a copy of the document. The parameters are read into a
 * StrokeRequest, the edge mask comes from the selection or the layer's alpha, stroke_band turns it
 * into coverage, and that coverage masks a solid colour blended into the layer. The copy replaces
 * the open state only at the final commit, so an error at any earlier step leaves the document as
 * it was.
 */
#include "edit_cmds/stroke_command.hpp"

#include "channel_cmds/edit_target_surface.hpp"
#include "edit_cmds/fill_blend.hpp"
#include "edit_cmds/fill_params.hpp"
#include "edit_cmds/stroke_band.hpp"
#include "layer_cmds/structure_support.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"
#include "engine/param_color.hpp"

#include "color/profile_context.hpp"
#include "compose/render_driver.hpp"
#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"
#include "raster/display_readout.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace engine::edit_cmds {
namespace {

using nlohmann::json;

constexpr const char *kStroke = "edit.stroke";
// Coverage is stored in 8 bits, so a soft edge is kept in steps of 1/255.
constexpr color::PixelFormat kBandFormat{color::ColorMode::Grayscale, color::SampleFormat::U8,
                                         false};

// The reach is derived from the width and its two parts add up to it. The width is still kept
// because stroke_band sizes its padding from it.
struct StrokeRequest {
  int width = 1;
  Rgba color{};
  BlendParams blend;
  StrokeReach reach;
  std::uint64_t layer = 0;
};

// Never an error: anything but a finite number is 1; clamped to 1..250, rounded up.
int param_stroke_width(const json &params) {
  const json *width = param_member(params, "width");
  if (!width || !width->is_number() || !std::isfinite(width->get<double>()))
    return 1;
  // 2.3 becomes 3, 0.2 becomes 1 and 400 becomes 250. Clamping before the cast keeps huge values
  // within the range of int.
  return static_cast<int>(std::ceil(std::clamp(width->get<double>(), 1.0, 250.0)));
}

// Stops at the first bad value, in the order colour, mode, opacity, preserveTransparency, layer.
// Width and location never fail: they fall back to 1 and to a band across the edge.
EngineResult<StrokeRequest> read_request(const Engine &engine, const json &params) {
  StrokeRequest request;
  request.width = param_stroke_width(params);
  const auto colour = param_color(kStroke, params, "color", engine.foreground);
  if (!colour)
    return std::unexpected(colour.error());
  request.color = *colour;
  const auto mode = param_blend_mode(kStroke, params, "mode");
  if (!mode)
    return std::unexpected(mode.error());
  request.blend.mode = *mode;
  const json *opacity = param_member(params, "opacity");
  if (opacity && !opacity->is_number())
    return std::unexpected(
        invalid_params_error(kStroke, "opacity must be a finite number from 0 to 100"));
  // Percent becomes a factor: 50 gives 0.5, 150 is held at 1, and a missing opacity gives 1.
  request.blend.opacity =
      opacity ? static_cast<float>(std::clamp(opacity->get<double>(), 0.0, 100.0) / 100) : 1.0f;
  const json *preserve = param_member(params, "preserveTransparency");
  if (preserve && !preserve->is_boolean())
    return std::unexpected(
        invalid_params_error(kStroke, "preserveTransparency must be true or false"));
  request.blend.preserve_transparency = preserve && preserve->get<bool>();
  const json *location = param_member(params, "location");
  request.reach = stroke_reach(request.width, location && *location == "inside",
                               location && *location == "outside");
  const auto layer = layer_cmds::layer_or_active(engine, params);
  if (!layer)
    return std::unexpected(layer.error());
  request.layer = *layer;
  return request;
}

// The pixels whose alpha draws the edge when there is no selection.
EngineResult<const raster::Surface *> edge_pixels(const doc::Document &document, std::uint64_t id) {
  const doc::Layer *layer = doc::find_layer_by_id(document.layers, id);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(id));
  // The returned pointer refers into the document passed in, so it must be used before that layer
  // is changed or the document goes away.
  if (const auto *raster = std::get_if<doc::RasterContent>(&layer->content))
    return &raster->surface;
  // Type and shape layers have an edge only through their rendered cache; without one they end in
  // the error below, like any other layer without pixels.
  if (const auto *text = std::get_if<doc::TextContent>(&layer->content); text && text->cache)
    return &*text->cache;
  if (const auto *shape = std::get_if<doc::ShapeContent>(&layer->content); shape && shape->cache)
    return &*shape->cache;
  return std::unexpected(EngineError::message("not a pixel layer"));
}

// The edge mask over the canvas: the selection, or the layer's alpha.
EngineResult<std::vector<float>> edge_mask(const doc::Document &document, std::uint64_t layer,
                                           const geom::IntRect &canvas) {
  // A selection takes precedence, and the layer is then not looked at here at all.
  if (document.selection) {
    const raster::Surface &selection = document.selection->surface;
    const std::vector<float> values = raster::read_rect_f32(selection, canvas);
    const std::size_t samples = selection.format.samples_per_pixel();
    // The selection buffer may hold several samples per pixel; only the first of each is taken,
    // which leaves one mask value per canvas pixel.
    std::vector<float> mask(values.size() / samples);
    for (std::size_t i = 0; i < mask.size(); ++i)
      mask[i] = values[i * samples];
    return mask;
  }
  const auto pixels = edge_pixels(document, layer);
  if (!pixels)
    return std::unexpected(pixels.error());
  // Reading as display RGBA puts alpha in the fourth place whatever the layer's own format, hence
  // the step of 4 and the offset 3.
  const std::vector<float> rgba = raster::read_rect_display_rgba_f32(**pixels, canvas);
  std::vector<float> mask(rgba.size() / 4);
  for (std::size_t i = 0; i < mask.size(); ++i)
    mask[i] = rgba[i * 4 + 3];
  return mask;
}

} // namespace

EngineResult<json> stroke(Engine &engine, const json &params) {
  const auto request = read_request(engine, params);
  if (!request)
    return std::unexpected(request.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  // All changes below go to this copy; returning early simply drops it.
  doc::Document next = *entry->state;
  const geom::IntRect canvas = doc::canvas_rect(next);
  // The mask must be taken before the blend, since without a selection it is read from the same
  // layer that is about to be painted.
  const auto mask = edge_mask(next, request->layer, canvas);
  if (!mask)
    return std::unexpected(mask.error());
  raster::Surface band = raster::new_surface(kBandFormat);
  raster::write_rect_f32(band, canvas,
                         stroke_band(*mask, static_cast<std::size_t>(canvas.width()),
                                     static_cast<std::size_t>(canvas.height()), request->width,
                                     request->reach));
  raster::prune_default_tiles(band);
  BlendParams blend = request->blend;
  // A transparency lock on the layer or inherited by it turns preservation on even when the caller
  // passed false; nothing in the request can turn it off.
  blend.preserve_transparency =
      blend.preserve_transparency || doc::effective_locks(next, request->layer).transparency;
  // The empty object, instead of the caller's parameters, keeps a "target" among them from
  // redirecting the stroke to a mask or channel. The test comes before the bounds, so a layer that
  // cannot be edited is reported even when the band is empty.
  const auto target = check_layer_target_editable(next, request->layer, json::object());
  if (!target)
    return std::unexpected(target.error());
  // The scope object is named so that it lives until the function returns; an unnamed temporary
  // would end before the blend that needs the document's colour context.
  const color::ThreadCmykScope colour(compose::document_color_context(next));
  const geom::IntRect region = raster::content_bounds(band);
  // An empty band skips only the blend. The commit below still runs, so a stroke that paints
  // nothing also succeeds.
  if (!region.empty()) {
    if (auto done =
            blend_pixels_into_target(**target, region, SolidSource{request->color}, &band, blend);
        !done)
      return std::unexpected(done.error());
    raster::prune_default_tiles(**target);
  }
  // The state is moved out here, so neither it nor the target pointer into it may be used
  // afterwards.
  commit_document_state(engine, std::move(next), "Stroke");
  return json();
}

} // namespace engine::edit_cmds
