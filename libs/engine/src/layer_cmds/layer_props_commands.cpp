/*
 * Checks a property request and applies it to one or more layers as a single history step.
 * set_layer_props settles the target ids and the two opacity fractions first, then
 * apply_layer_props edits a copy of the document layer by layer and commits it at the end. An
 * error at any layer discards the copy, so a request takes effect as a whole or not at all. A
 * Background that receives a property it cannot have is turned into an ordinary layer before the
 * property is written.
 */
#include "layer_cmds/layer_props_commands.hpp"

#include "engine/blend_mode_param.hpp"
#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace engine {
namespace {

using nlohmann::json;

constexpr const char *props_id = "layer.setProps";
constexpr std::size_t max_listed_layers = 10000;

EngineError props_error(std::string message) {
  return invalid_params_error(props_id, std::move(message));
}

// The Background gives up its locks and name before a property only a layer can have.
bool leaves_background(const json &params, bool non_normal_blend) {
  // The values are fractions, so an opacity of 1 leaves the Background as it is, while 0.99 turns
  // it into a layer.
  const auto below_one = [&](const char *key) {
    const auto it = params.find(key);
    return it != params.end() && it->is_number() && it->get<double>() < 1;
  };
  return below_one("opacity") || below_one("fill") || non_normal_blend;
}

// Locks not mentioned keep their state, and a value that is not a boolean counts as off.
// Transparency cannot be turned on while pixels is locked, and locking pixels clears it:
// {"pixels":true,"transparency":true} ends with pixels alone. An unknown key fails midway, which
// is harmless because the target belongs to the uncommitted copy.
EngineResult<void> apply_locks(const json &locks, doc::Locks &target) {
  // Objects keep their members ordered bytewise by key: "all", "artboard", "pixels", "position",
  // "transparency", so a pixels lock in the same object is set before transparency is read.
  for (const auto &[key, value] : locks.items()) {
    const bool on = value.is_boolean() && value.get<bool>();
    if (key == "all")
      target.all = on;
    else if (key == "artboard")
      target.artboard = on;
    else if (key == "position")
      target.position = on;
    else if (key == "pixels") {
      target.pixels = on;
      if (on)
        target.transparency = false;
    } else if (key == "transparency")
      target.transparency = on && !target.pixels;
    else
      return std::unexpected(props_error(fmt::format("unknown lock `{}`", key)));
  }
  return {};
}

// Builds a bit mask from a list of booleans in which false excludes the channel at that index:
// [true,false,false] sets bits 1 and 2 and gives 6. Entries past 32 are ignored because the mask
// has 32 bits.
std::uint32_t excluded_from(const json &channels) {
  std::uint32_t excluded = 0;
  for (std::size_t i = 0; i < channels.size() && i < 32; ++i)
    if (channels[i].is_boolean() && !channels[i].get<bool>())
      excluded |= 1u << i;
  return excluded;
}

// Writes the given properties and leaves the others alone. Values of the wrong type are skipped,
// but an unknown blend mode or lock name is an error. Opacity and fill arrive already checked, so
// they are not read from params here.
EngineResult<void> apply_to_layer(doc::Layer &layer, const json &params,
                                  std::optional<float> opacity, std::optional<float> fill) {
  if (const auto it = params.find("name"); it != params.end() && it->is_string())
    layer.name = it->get<std::string>();
  if (const auto it = params.find("visible"); it != params.end() && it->is_boolean())
    layer.visible = it->get<bool>();
  if (opacity)
    layer.opacity = *opacity;
  if (fill)
    layer.fill_opacity = *fill;
  if (const auto it = params.find("blend"); it != params.end() && it->is_string()) {
    const auto &text = it->get_ref<const std::string &>();
    const auto mode = parse_blend_mode(text);
    if (!mode)
      return std::unexpected(props_error(fmt::format("unknown blend mode `{}`", text)));
    // Checked per layer, so in a mixed list one layer that is no group refuses the whole request.
    if (*mode == color::BlendMode::PassThrough &&
        !std::holds_alternative<doc::GroupContent>(layer.content))
      return std::unexpected(props_error(
          fmt::format("Pass Through applies to groups only; layer {} isn't one", layer.id)));
    layer.blend = *mode;
  }
  if (const auto it = params.find("clipped"); it != params.end() && it->is_boolean())
    layer.clipped = it->get<bool>();
  if (const auto it = params.find("locked"); it != params.end() && it->is_boolean())
    layer.locks.all = it->get<bool>();
  if (const auto it = params.find("channels"); it != params.end() && it->is_array())
    layer.excluded_channels = excluded_from(*it);
  // Handled after "locked", so an "all" inside "locks" overrides it when both are sent.
  if (const auto it = params.find("locks"); it != params.end() && it->is_object())
    return apply_locks(*it, layer.locks);
  return {};
}

} // namespace

// No flag marks the Background: it is the bottom raster layer, unclipped, with transparency and
// position locked. Clearing either lock is enough to make it an ordinary layer.
bool is_background_layer(const doc::Document &document, std::uint64_t id) {
  if (document.layers.empty())
    return false;
  const doc::Layer &bottom = document.layers.front();
  return bottom.id == id && std::holds_alternative<doc::RasterContent>(bottom.content) &&
         !bottom.clipped && bottom.locks.transparency && bottom.locks.position;
}

// Gives nothing when the key is absent, but a null or a string is refused. NaN fails both
// comparisons and is refused too, as is 50 meant as a percentage.
EngineResult<std::optional<float>> param_unit_fraction(const json &params, std::string_view key) {
  const auto it = params.find(key);
  if (it == params.end())
    return std::nullopt;
  if (it->is_number()) {
    const double value = it->get<double>();
    if (value >= 0 && value <= 1)
      return static_cast<float>(value);
  }
  return std::unexpected(
      props_error(fmt::format("{} must be a number in 0..1 (1 = 100 %), got {}", key, it->dump())));
}

EngineResult<void> apply_layer_props(Engine &engine, std::string step_name,
                                     const std::vector<std::uint64_t> &layers, const json &params,
                                     std::optional<float> opacity, std::optional<float> fill) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  const auto blend = params.find("blend");
  // An unknown mode counts as Normal here, so it does not convert the Background; apply_to_layer
  // reports it afterwards.
  const bool non_normal =
      blend != params.end() && blend->is_string() &&
      parse_blend_mode(blend->get_ref<const std::string &>()).value_or(color::BlendMode::Normal) !=
          color::BlendMode::Normal;
  for (const std::uint64_t id : layers) {
    // Done before the properties are applied, so a name or locks sent in the same request replace
    // these defaults.
    if (is_background_layer(next, id) && leaves_background(params, non_normal)) {
      doc::Layer &background = next.layers.front();
      background.name = "Layer 0";
      background.locks.transparency = false;
      background.locks.position = false;
    }
    doc::Layer *layer = doc::layer_by_index_path(next, id);
    if (!layer)
      return std::unexpected(EngineError::no_such_layer(id));
    if (auto applied = apply_to_layer(*layer, params, opacity, fill); !applied)
      return applied;
  }
  // Reached only after every layer has succeeded, which gives one undo step for the whole list.
  commit_document_state(engine, std::move(next), std::move(step_name));
  return {};
}

} // namespace engine

namespace engine::layer_cmds {
namespace {

// "layers" (ids, repeats counted once at their first place), else "layer", else the active one.
EngineResult<std::vector<std::uint64_t>> props_layers(const Engine &engine, const json &params) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  std::vector<std::uint64_t> ids;
  if (const auto it = params.find("layers"); it != params.end()) {
    if (!it->is_array() || it->empty() || it->size() > max_listed_layers)
      return std::unexpected(props_error(
          fmt::format("`layers` is a non-empty list of layer ids, got {}", it->dump())));
    for (const json &element : *it) {
      if (!element.is_number_unsigned() &&
          !(element.is_number_integer() && element.get<std::int64_t>() >= 0))
        return std::unexpected(
            props_error(fmt::format("`layers` holds layer ids, got {}", element.dump())));
      const auto id = element.get<std::uint64_t>();
      // Each listed id is looked up before anything is edited; the number test before it keeps
      // negative values out of the unsigned conversion.
      if (!doc::find_layer_by_id(entry->state->layers, id))
        return std::unexpected(EngineError::no_such_layer(id));
      if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
    }
    return ids;
  }
  // An id given as "layer" is not looked up here; apply_layer_props refuses it if no such layer
  // exists.
  if (const auto it = params.find("layer");
      it != params.end() &&
      (it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0)))
    return std::vector<std::uint64_t>{it->get<std::uint64_t>()};
  if (!entry->active_layer)
    return std::unexpected(EngineError::message("no active layer"));
  return std::vector<std::uint64_t>{*entry->active_layer};
}

// Names the step after the one property being changed, leaving out the keys that do not describe a
// property. {"layer":3,"opacity":0.5} gives "Opacity Change"; adding "fill" makes two keys and
// gives the general name.
std::string props_step_name(const json &params) {
  std::vector<std::string_view> keys;
  for (const auto &[key, value] : params.items())
    if (key != "layer" && key != "layers" && key != "coalesce")
      keys.push_back(key);
  if (keys.size() != 1)
    return "Layer Properties";
  const std::string_view key = keys.front();
  if (key == "fill")
    return "Fill Opacity Change";
  if (key == "name")
    return "Rename Layer";
  if (key == "blend")
    return "Blending Change";
  if (key == "visible")
    return "Layer Visibility";
  if (key == "opacity")
    return "Opacity Change";
  return "Layer Properties";
}

} // namespace

// Parameters that are not an object count as empty, which targets the active layer and changes
// none of its properties, yet still commits a step. Success returns null.
EngineResult<json> set_layer_props(Engine &engine, const json &raw) {
  const json params = raw.is_object() ? raw : json::object();
  const auto layers = props_layers(engine, params);
  if (!layers)
    return std::unexpected(layers.error());
  // Repeated ids were merged by props_layers, so [3,3] counts as one layer and can be renamed.
  if (layers->size() > 1 && params.contains("name"))
    return std::unexpected(props_error("`name` renames one layer, not several"));
  const auto opacity = param_unit_fraction(params, "opacity");
  if (!opacity)
    return std::unexpected(opacity.error());
  const auto fill = param_unit_fraction(params, "fill");
  if (!fill)
    return std::unexpected(fill.error());
  if (auto applied =
          apply_layer_props(engine, props_step_name(params), *layers, params, *opacity, *fill);
      !applied)
    return std::unexpected(applied.error());
  return json();
}

} // namespace engine::layer_cmds
