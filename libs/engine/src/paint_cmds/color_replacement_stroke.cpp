/*
 * Turns a colour replacement request into a live stroke and advances that stroke batch by batch.
 * Parsing goes through target, points, brush, choices and layer in that order, and the first
 * failure is the one reported. Opening builds on the shared live stroke setup, adds the
 * replacement options and state, then paints twice: once with the request's points and once with
 * none. Each advance cuts points into dabs and recolours the layer inside the stroke's own copy of
 * the document, and nothing here commits that copy to the engine.
 */
#include "paint_cmds/color_replacement_stroke.hpp"

#include "channel_cmds/edit_target_surface.hpp"
#include "paint_cmds/stroke_params.hpp"

#include "engine/layer_params.hpp"

#include "compose/render_driver.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>

namespace engine {
namespace {

using nlohmann::json;

EngineError replacement_error(std::string message) {
  return invalid_params_error(std::string(kColorReplacementCommand), std::move(message));
}

// Scalars carry their value into the error text, so 5 gives "integer `5`". A string would fall
// into the default and be called a map, but read_variant deals with strings and objects before it
// asks for a description.
std::string describe_type(const json &value) {
  switch (value.type()) {
  case json::value_t::null:
    return "null";
  case json::value_t::boolean:
    return fmt::format("boolean `{}`", value.dump());
  case json::value_t::number_integer:
  case json::value_t::number_unsigned:
    return fmt::format("integer `{}`", value.dump());
  case json::value_t::number_float:
    return fmt::format("floating point `{}`", value.dump());
  case json::value_t::array:
    return "sequence";
  default:
    return "map";
  }
}

// "key": exactly one of `names` as text, or a map whose single key is one.
template <std::size_t N>
EngineResult<std::uint8_t> read_variant(const json &params, const char *key,
                                        const std::array<std::string_view, N> &names,
                                        std::uint8_t fallback) {
  // A missing key quietly gives the fallback, while a key that is present with null is refused as
  // a wrong type.
  const auto it = params.find(key);
  if (it == params.end())
    return fallback;
  const json &value = *it;
  std::string name;
  if (value.is_string()) {
    name = value.get<std::string>();
  } else if (value.is_object()) {
    // Only the key of the map form counts: a map from "hue" to 1 reads as hue and the 1 is
    // ignored. An empty map is refused here as well.
    if (value.size() != 1)
      return std::unexpected(replacement_error(
          fmt::format("`{}`: invalid value: map with {} keys, expected map with a single key", key,
                      value.size())));
    name = value.begin().key();
  } else {
    return std::unexpected(replacement_error(
        fmt::format("`{}`: invalid type: {}, expected string or map", key, describe_type(value))));
  }
  // The result is the position in `names`, matched exactly and with case, so "Hue" is an unknown
  // variant.
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name)
      return static_cast<std::uint8_t>(i);
  std::string expected;
  for (std::size_t i = 0; i < N; ++i)
    expected += fmt::format("{}`{}`", i ? ", " : "", names[i]);
  return std::unexpected(replacement_error(
      fmt::format("`{}`: unknown variant `{}`, expected one of {}", key, name, expected)));
}

// The order of these three tables must follow the enumerator values, because read_choices casts
// the index straight to the enum.
constexpr std::array<std::string_view, 4> kModeNames{"hue", "saturation", "color", "luminosity"};
constexpr std::array<std::string_view, 3> kSamplingNames{"continuous", "once", "backgroundSwatch"};
constexpr std::array<std::string_view, 3> kLimitsNames{"discontiguous", "contiguous", "findEdges"};

EngineResult<void> read_choices(const json &params, paint::ColorReplacementOptions &options) {
  // The fallbacks are indexes into the tables above: 2 is "color", 0 is "continuous" and 1 is
  // "contiguous". Reordering a table therefore changes its default too.
  auto mode = read_variant(params, "mode", kModeNames, 2);
  if (!mode)
    return std::unexpected(mode.error());
  auto sampling = read_variant(params, "sampling", kSamplingNames, 0);
  if (!sampling)
    return std::unexpected(sampling.error());
  auto limits = read_variant(params, "limits", kLimitsNames, 1);
  if (!limits)
    return std::unexpected(limits.error());
  options.mode = static_cast<paint::ReplaceMode>(*mode);
  options.sampling = static_cast<paint::ReplaceSampling>(*sampling);
  options.limits = static_cast<paint::ReplaceLimits>(*limits);
  const auto tolerance = params.find("tolerance");
  // Unlike the three choices, a tolerance of the wrong type is not an error and counts as 30. A
  // value of 150 is clamped to 100 and stored as 1.0, and 30 is stored as 0.3.
  const double percent = tolerance != params.end() && tolerance->is_number()
                             ? std::clamp(tolerance->get<double>(), 0.0, 100.0)
                             : 30.0;
  options.tolerance = static_cast<float>(percent / 100);
  const auto anti_alias = params.find("antiAlias");
  // Only an explicit boolean false turns this off; a missing key or another type leaves it on.
  options.anti_alias =
      anti_alias == params.end() || !anti_alias->is_boolean() || anti_alias->get<bool>();
  return {};
}

// Finds the layer to paint: the one the request names, otherwise the document's active layer,
// otherwise an error.
EngineResult<std::uint64_t> replacement_layer(const Engine &engine, const json &params) {
  auto named = param_layer_by_id_or_name(engine, params);
  if (!named)
    return std::unexpected(named.error());
  const DocumentEntry *entry = active_entry(engine);
  const std::optional<std::uint64_t> id = *named  ? *named
                                          : entry ? entry->active_layer
                                                  : std::nullopt;
  if (!id)
    return std::unexpected(EngineError::message("no active layer"));
  if (entry && entry->state) {
    const doc::Layer *layer = doc::find_layer_by_id(entry->state->layers, *id);
    // Only a layer that was found and holds something other than raster content is refused here.
    // An id that matches no layer passes through and meets the target resolution in
    // open_live_stroke.
    if (layer && !std::holds_alternative<doc::RasterContent>(layer->content))
      return std::unexpected(replacement_error("active layer is not a pixel layer"));
  }
  return *id;
}

} // namespace

EngineResult<ColorReplacementParams> parse_color_replacement_params(const Engine &engine,
                                                                    const json &params) {
  // A missing target is accepted, since pixels are the only choice. This runs before the other
  // keys are read, so a wrong target is reported ahead of bad points or a bad brush.
  if (params.is_object())
    if (const auto target = params.find("target");
        target != params.end() && *target != json("pixels"))
      return std::unexpected(replacement_error(
          fmt::format("Color Replacement paints layer pixels only (`target` {} is not \"pixels\")",
                      target->dump())));
  ColorReplacementParams out;
  auto points = parse_paint_points(params, kColorReplacementCommand);
  if (!points)
    return std::unexpected(points.error());
  out.points = std::move(*points);
  auto brush = stroke_brush_from_params(engine, params, kColorReplacementCommand);
  if (!brush)
    return std::unexpected(brush.error());
  out.brush = *brush;
  // The colour comes from the brush just read, the background from the engine; read_choices fills
  // in the remaining options and leaves these two alone.
  out.options.color = {brush->color[0], brush->color[1], brush->color[2]};
  out.options.background = engine.background;
  if (auto choices = read_choices(params, out.options); !choices)
    return std::unexpected(choices.error());
  auto layer = replacement_layer(engine, params);
  if (!layer)
    return std::unexpected(layer.error());
  out.layer = *layer;
  return out;
}

EngineResult<LiveStroke> begin_color_replacement_stroke(Engine &engine, const json &params) {
  auto parsed = parse_color_replacement_params(engine, params);
  if (!parsed)
    return std::unexpected(parsed.error());
  // The target is always the layer's pixels: no "target" reaches the resolution.
  auto opened = open_live_stroke(engine, parsed->layer, json::object());
  if (!opened)
    return opened;
  LiveStroke &stroke = *opened;
  ColorReplacementStep step;
  step.options = parsed->options;
  step.samples_per_pixel = stroke.base.format.samples_per_pixel();
  // The state is made from the base copy, taken before any dab lands, so this has to come before
  // the first advance.
  step.state = paint::color_replacement_state(stroke.base);
  // Setting this member is what makes add_live_stroke_points route later batches to
  // advance_special_stroke, which paints nothing without it.
  stroke.replacement = std::move(step);
  stroke.renderer = paint::stroke_renderer_new(parsed->brush, std::nullopt, 1.0f);
  stroke.command = std::string(kColorReplacementCommand);
  const color::ThreadCmykScope scope(stroke.color_context);
  // The first batch does not pass through add_live_stroke_points, so the colour scope and the
  // point list are set up by hand here.
  stroke.points = parsed->points;
  if (auto first = advance_special_stroke(stroke, parsed->points); !first)
    return std::unexpected(first.error());
  // The flag has to change between the two calls: a call without points releases the held sample
  // only on a continuing stroke.
  stroke.continuing = true;
  if (auto again = advance_special_stroke(stroke, {}); !again)
    return std::unexpected(again.error());
  return opened;
}

EngineResult<geom::IntRect> advance_special_stroke(LiveStroke &stroke,
                                                   std::span<const paint::StrokePoint> points) {
  paint::StrokeRenderer &renderer = stroke.renderer;
  paint::render_dabs(renderer, points);
  if (stroke.continuing && points.empty())
    paint::release_held_sample(renderer.stepper, renderer.pending);
  // The dabs are copied out before the flush, because they are still needed for the replacement
  // below.
  const std::vector<paint::Dab> dabs = renderer.pending;
  paint::flush_pending_dabs(renderer);
  // Copy on write: if someone else still holds the document from an earlier batch, the stroke
  // moves to a fresh copy and leaves theirs unchanged.
  if (stroke.document.use_count() > 1)
    stroke.document = std::make_shared<doc::Document>(*stroke.document);
  // The target is resolved again for each batch, after the possible copy above; a surface pointer
  // kept from before would lead into the old document.
  auto target = resolve_edit_target(*stroke.document, stroke.layer, stroke.params.json());
  if (!target)
    return std::unexpected(target.error());
  if (!stroke.replacement)
    return geom::IntRect{};
  const raster::Surface *mask = stroke.selection ? &*stroke.selection : nullptr;
  return paint::replace_colors_under_dabs(*target->surface, dabs, renderer.params,
                                          stroke.replacement->options, stroke.replacement->state,
                                          mask);
}

} // namespace engine
