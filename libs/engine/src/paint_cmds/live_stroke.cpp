/*
 * Starts live strokes and feeds them further points. Opening copies the active document into the
 * stroke and keeps the untouched target surface as its base; beginning a stroke then settles the
 * brush, builds the renderers and sends the first points down the same path as later ones. That
 * path validates and records the points, then hands them to the ordinary or the replacement
 * painter. The working document belongs to the stroke, and the engine's own document is not
 * written here.
 */
#include "paint_cmds/live_stroke.hpp"

#include "channel_cmds/edit_target_surface.hpp"
#include "paint_cmds/color_replacement_stroke.hpp"
#include "paint_cmds/stroke_params.hpp"

#include "engine/availability.hpp"
#include "engine/edit_target.hpp"
#include "engine/layer_params.hpp"

#include "compose/render_driver.hpp"
#include "raster/pixel_conversion.hpp"
#include "raster/region.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace engine {
namespace {

using nlohmann::json;

// One 8-bit step (1/255) still counts as the same colour, two steps do not.
constexpr float kAutoEraseDistance = 0.005882353f; // 1.5 / 255

EngineResult<paint::BrushSettings> live_brush(const Engine &engine, std::string_view command,
                                              const json &params) {
  if (command == "paint.stroke") {
    auto brush = stroke_brush_from_params(engine, params, command);
    if (!brush)
      return brush;
    return apply_paint_mode_param(*brush, params);
  }
  if (command == "paint.pencil")
    return pencil_brush_from_params(engine, params);
  return std::unexpected(invalid_params_error(std::string(command),
                                              "live strokes are `paint.stroke` or `paint.pencil`"));
}

// Anything but layer pixels counts as single-channel, where begin_live_stroke turns erasing into
// painting with the background colour.
bool single_channel(const EditTarget &target) { return target.kind != EditTarget::Kind::Pixels; }

// The Pencil's auto-erase: starting on the paint colour paints the background colour instead.
void auto_erase(paint::BrushSettings &brush, const raster::Surface &target,
                const paint::StrokePoint &first) {
  // Converting an out-of-range or NaN double to an integer is undefined, so NaN becomes 0 and the
  // rest is clamped first. Floor rather than truncation sends -0.5 to pixel -1, not 0.
  const auto at = [](double v) {
    return std::isnan(v) ? 0
                         : static_cast<std::int32_t>(
                               std::clamp(std::floor(v), double{INT32_MIN}, double{INT32_MAX}));
  };
  std::array<float, 5> values{};
  raster::read_pixel_f32(target, at(first.x), at(first.y), values);
  const color::Rgba px = raster::pixel_to_display_rgba(
      target.format, std::span(values.data(), target.format.samples_per_pixel()));
  // A transparent start pixel shows no paint colour, so the brush stays as it is.
  if (!(px[3] > 0))
    return;
  for (std::size_t k = 0; k < 3; ++k)
    if (!(std::abs(px[k] - brush.color[k]) < kAutoEraseDistance))
      return;
  brush.color = brush.background;
}

} // namespace

// Chooses the layer for a stroke. Channel and quick mask targets need none and give an empty
// optional, which is a success and not an error; otherwise the named layer comes before the active
// one.
EngineResult<std::optional<std::uint64_t>> stroke_layer(const Engine &engine, const json &params,
                                                        const EditTarget &target) {
  if (target.kind == EditTarget::Kind::Channel || target.kind == EditTarget::Kind::QuickMask)
    return std::optional<std::uint64_t>{};
  auto named = param_layer_by_id_or_name(engine, params);
  if (!named)
    return std::unexpected(named.error());
  if (*named)
    return named;
  const DocumentEntry *entry = active_entry(engine);
  if (!entry || !entry->active_layer)
    return std::unexpected(EngineError::message("no active layer"));
  return entry->active_layer;
}

// Counts the mirrored strokes beside the main one, so Dual symmetry paints four strokes in all.
std::size_t symmetry_copy_count(const paint::SymmetrySetting &symmetry) noexcept {
  return symmetry.mode == paint::SymmetryMode::Dual ? 3 : 1;
}

std::vector<std::vector<paint::StrokePoint>>
mirror_stroke_points(const paint::SymmetrySetting &symmetry,
                     std::span<const paint::StrokePoint> points) {
  // The paint:: qualifier matters: without it the name would find this function first.
  return paint::mirror_stroke_points(symmetry, points);
}

EngineResult<LiveStroke> begin_live_stroke(Engine &engine, std::string_view command,
                                           const json &params) {
  if (auto available = check_paintable_layer(engine); !available)
    return std::unexpected(EngineError::message(available.error()));
  auto points = parse_paint_points(params, command);
  if (!points)
    return std::unexpected(points.error());
  auto brush = live_brush(engine, command, params);
  if (!brush)
    return std::unexpected(brush.error());
  const EditTarget target = parse_edit_target(params);
  auto layer = stroke_layer(engine, params, target);
  if (!layer)
    return std::unexpected(layer.error());
  // This uses the engine's background and can be decided from the request alone. The similar case
  // below has to wait until the target is open.
  if (single_channel(target) && brush->erase) {
    brush->color = engine.background;
    brush->erase = false;
  }
  auto opened = open_live_stroke(engine, *layer, params);
  if (!opened)
    return opened;
  LiveStroke &stroke = *opened;
  // Erasing would lower alpha, which the lock forbids, so the brush paints its background colour
  // instead. Whether the lock applies is known only once open_live_stroke has resolved the target.
  if (stroke.preserve_transparency && brush->erase) {
    brush->color = brush->background;
    brush->erase = false;
  }
  const auto auto_erase_key = params.find("autoErase");
  if (command == "paint.pencil" && auto_erase_key != params.end() && auto_erase_key->is_boolean() &&
      auto_erase_key->get<bool>())
    auto_erase(*brush, stroke.base, points->front());

  const auto zoom_key = params.find("zoom");
  const float zoom =
      zoom_key != params.end() && zoom_key->is_number() ? zoom_key->get<float>() : 1.0f;
  stroke.renderer = paint::stroke_renderer_new(*brush, stroke.base.format, zoom);
  // The entry can be used without a null check because open_live_stroke has already refused a
  // missing document.
  stroke.symmetry = active_entry(engine)->paint_symmetry;
  if (stroke.symmetry) {
    const std::size_t copies = symmetry_copy_count(*stroke.symmetry);
    // Each mirrored copy gets a renderer of its own with the same brush and zoom, so its stepping
    // state stays apart from the main stroke's.
    for (std::size_t i = 0; i < copies; ++i)
      stroke.mirrors.push_back(paint::stroke_renderer_new(*brush, stroke.base.format, zoom));
    stroke.distinct.assign(copies, false);
  }
  // The command has to be set before the points are added, since validation names it in its
  // errors.
  stroke.command = std::string(command);
  if (auto painted = add_live_stroke_points(stroke, *points); !painted)
    return std::unexpected(painted.error());
  return opened;
}

EngineResult<LiveStroke> open_live_stroke(const Engine &engine, std::optional<std::uint64_t> layer,
                                          const json &params) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry || !entry->state)
    return std::unexpected(EngineError::no_document());
  LiveStroke stroke;
  // The copy is private to the stroke, so abandoning it needs no undo in the engine.
  stroke.document = std::make_shared<doc::Document>(*entry->state);
  if (stroke.document->selection)
    stroke.selection = stroke.document->selection->surface;
  auto surface = resolve_edit_target(*stroke.document, layer, params);
  if (!surface)
    return std::unexpected(surface.error());
  // The base is a copy, not a reference, and keeps the pixels from before the stroke while the
  // document's surface is painted on.
  stroke.base = *surface->surface;
  stroke.preserve_transparency = surface->preserve_transparency;
  stroke.layer = layer;
  // The request is kept so that later batches can resolve the same target again.
  stroke.params = doc::JsonValue(params);
  stroke.color_context = compose::document_color_context(*stroke.document);
  return stroke;
}

EngineResult<geom::IntRect> add_live_stroke_points(LiveStroke &stroke,
                                                   std::span<const paint::StrokePoint> points) {
  // Validation comes before anything is recorded, so refused points leave the stroke unchanged.
  if (auto valid = validate_points(points, stroke.command); !valid)
    return std::unexpected(valid.error());
  const std::size_t before = stroke.points.size();
  stroke.points.insert(stroke.points.end(), points.begin(), points.end());
  const color::ThreadCmykScope scope(stroke.color_context);
  auto changed = stroke.replacement ? advance_special_stroke(stroke, points)
                                    : paint_live_stroke_batch(stroke, points);
  if (!changed)
    stroke.points.resize(before);
  return changed;
}

} // namespace engine
