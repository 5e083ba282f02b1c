/*
 * Serves the fills that need no dialog by rewriting the caller's parameters and passing them to
 * another command's handler, looked up in the engine's catalogue at each call. The four colour
 * entry points differ only in colour, preserve flag and id, and all go through quick_fill, which
 * first asks quick_fill_vector_target whether the target is a type or shape layer. If so the layer
 * is recoloured through its own command, otherwise the request becomes an "edit.fill". The history
 * fill has no vector branch and always ends in "edit.fill". The checks follow the same split, but
 * without parameters, so they judge the active layer.
 */
#include "edit_cmds/quick_fill.hpp"

#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace engine::edit_cmds {
namespace {

using nlohmann::json;

constexpr std::string_view kFill = "edit.fill";

// Null covers three cases alike: no catalogue, an unknown id, and an entry without a handler. A
// non-null result can therefore have its run member called without another test.
const CommandSpec *catalogue_entry(const Engine &engine, std::string_view id) {
  const CommandSpec *spec = engine.commands ? engine.commands->find(id) : nullptr;
  return spec && spec->run ? spec : nullptr;
}

// Runs another command's handler as it stands; its result or error is the caller's.
EngineResult<json> hand_over(Engine &engine, std::string_view id, const json &params) {
  const CommandSpec *spec = catalogue_entry(engine, id);
  if (!spec)
    return std::unexpected(EngineError::message(fmt::format("{} is unavailable", id)));
  return spec->run(engine, params);
}

// A copy of the parameters as an object; null counts as an empty one.
EngineResult<json> params_object(std::string_view id, const json &params) {
  if (params.is_null())
    return json::object();
  if (!params.is_object())
    return std::unexpected(EngineError::invalid_params(std::string(id), "expected an object"));
  return params;
}

// A missing target or "pixels" gives false. For an object only the presence of "channel" counts;
// its value is not looked at here.
bool names_other_target(const json &params) {
  const auto it = params.find("target");
  if (it == params.end())
    return false;
  return *it == "mask" || *it == "quickMask" || (it->is_object() && it->contains("channel"));
}

// JSON has no notation for NaN or infinity, so such a component becomes an explicit null and the
// receiving handler decides what to do with it.
json number_or_null(float value) { return std::isfinite(value) ? json(value) : json(nullptr); }

// Clamping comes first so the result is two digits: 0.5 gives 127.5, which lround takes away from
// zero to 128, "80"; 1.7 gives "ff".
std::string hex_byte(float unit) {
  const long byte = std::lround(std::clamp(unit, 0.0f, 1.0f) * 255.0f);
  return fmt::format("{:02x}", byte);
}

// "#rrggbb", with "aa" appended when the colour is not opaque.
std::string shape_fill_text(const Rgba &colour) {
  std::string text = "#" + hex_byte(colour[0]) + hex_byte(colour[1]) + hex_byte(colour[2]);
  // An alpha of 1 or more leaves the text at six digits. Any smaller one adds two, even when it
  // rounds up to full: 0.999 gives 254.7, so "ff" is appended.
  if (colour[3] < 1)
    text += fmt::format("{:02x}",
                        std::clamp(std::lround(std::max(colour[3], 0.0f) * 255.0f), 0L, 255L));
  return text;
}

enum class EngineColour : std::uint8_t { Foreground, Background };

// The parameters are copied before anything is changed, so the caller's object stays as it was.
// The preserve flag matters only on the "edit.fill" path; on a vector layer both forms do the
// same.
EngineResult<json> quick_fill(Engine &engine, const json &params, std::string_view id,
                              EngineColour which, bool preserve) {
  auto next = params_object(id, params);
  if (!next)
    return next;
  const Rgba colour = which == EngineColour::Foreground ? engine.foreground : engine.background;
  // This brace list becomes a JSON array because its elements are not pairs that start with a
  // string; the lists of key and value pairs below become objects. The fixed 1 is the alpha for
  // type and pixels, while the shape branch formats the engine colour with its own alpha.
  const json opaque = {number_or_null(colour[0]), number_or_null(colour[1]),
                       number_or_null(colour[2]), 1};
  if (const auto vector = quick_fill_vector_target(engine, *next)) {
    if (vector->kind == VectorKind::Shape)
      return hand_over(engine, "shape.edit",
                       {{"layer", vector->layer}, {"fill", shape_fill_text(colour)}});
    // The entry needs no null test, since a vector target is only returned when there is an active
    // entry. The lock is tested here for type layers; a shape goes straight to "shape.edit".
    if (auto unlocked = refuse_locked_layer(*active_entry(engine)->state, vector->layer); !unlocked)
      return std::unexpected(unlocked.error());
    return hand_over(engine, "type.setStyle", {{"layer", vector->layer}, {"color", opaque}});
  }
  // Whatever the caller sent for these keys is dropped, so a stray pattern or opacity cannot
  // compete with the engine colour. Other keys, such as "layer" and "target", travel on to
  // "edit.fill".
  for (const char *key : {"color", "contents", "pattern", "preserveTransparency", "opacity"})
    next->erase(key);
  (*next)["color"] = opaque;
  (*next)["preserveTransparency"] = preserve;
  return hand_over(engine, kFill, *next);
}

// A fill entry that has a handler but no check of its own counts as available.
CheckResult check_of_fill(const Engine &engine) {
  const CommandSpec *fill = catalogue_entry(engine, kFill);
  if (!fill)
    return std::unexpected(std::string("Fill is unavailable"));
  return fill->check ? fill->check(engine) : CheckResult{};
}

} // namespace

std::optional<VectorTarget> quick_fill_vector_target(const Engine &engine, const json &params) {
  if (params.is_object() && names_other_target(params))
    return std::nullopt;
  const DocumentEntry *entry = active_entry(engine);
  if (!entry || entry->channel_target.kind == ChannelTarget::Kind::LayerMask)
    return std::nullopt;
  std::optional<std::uint64_t> id = entry->active_layer;
  if (params.is_object())
    if (const auto it = params.find("layer"); it != params.end() && !it->is_null()) {
      // nlohmann keeps signed and unsigned integers apart, so a 7 built from a C++ int is accepted
      // through the second test. A value such as -1, 7.0 or "7" gives no vector target; quick_fill
      // then leaves it in the parameters for "edit.fill" to judge.
      if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<std::int64_t>() >= 0))
        return std::nullopt;
      id = it->get<std::uint64_t>();
    }
  // No active layer and an id that is not in the tree both end as "no vector target" rather than
  // as an error.
  const doc::Layer *layer = id ? doc::find_layer_by_id(entry->state->layers, *id) : nullptr;
  if (!layer)
    return std::nullopt;
  if (std::holds_alternative<doc::TextContent>(layer->content))
    return VectorTarget{VectorKind::Type, layer->id};
  if (std::holds_alternative<doc::ShapeContent>(layer->content))
    return VectorTarget{VectorKind::Shape, layer->id};
  return std::nullopt;
}

// Existence is settled first because the lock message needs the layer's name. A lock on
// transparency alone does not refuse.
EngineResult<void> refuse_locked_layer(const doc::Document &document, std::uint64_t layer) {
  const doc::Layer *found = doc::find_layer_by_id(document.layers, layer);
  if (!found)
    return std::unexpected(EngineError::no_such_layer(layer));
  const doc::Locks locks = doc::effective_locks(document, layer);
  if (locks.pixels || locks.all)
    return std::unexpected(EngineError::message(fmt::format(
        "Could not complete your request because the layer \"{}\" is locked", found->name)));
  return {};
}

// The empty object stands for "no parameters given". A type or shape layer passes without
// consulting "edit.fill", so a missing "type.setStyle" or "shape.edit", or a locked type layer, is
// reported only when the command runs.
CheckResult check_quick_fill(const Engine &engine) {
  if (quick_fill_vector_target(engine, json::object()))
    return {};
  return check_of_fill(engine);
}

CheckResult check_fill_history(const Engine &engine) { return check_of_fill(engine); }

EngineResult<json> fill_foreground(Engine &engine, const json &params) {
  return quick_fill(engine, params, "edit.fillForeground", EngineColour::Foreground, false);
}
EngineResult<json> fill_background(Engine &engine, const json &params) {
  return quick_fill(engine, params, "edit.fillBackground", EngineColour::Background, false);
}
EngineResult<json> fill_foreground_preserve(Engine &engine, const json &params) {
  return quick_fill(engine, params, "edit.fillForegroundPreserve", EngineColour::Foreground, true);
}
EngineResult<json> fill_background_preserve(Engine &engine, const json &params) {
  return quick_fill(engine, params, "edit.fillBackgroundPreserve", EngineColour::Background, true);
}

// Unlike the colour fills, this keeps the caller's "opacity" and "preserveTransparency"; only the
// keys that choose what to fill with are replaced.
EngineResult<json> fill_history(Engine &engine, const json &params) {
  auto next = params_object("edit.fillHistory", params);
  if (!next)
    return next;
  for (const char *key : {"color", "contents", "pattern"})
    next->erase(key);
  (*next)["contents"] = "history";
  return hand_over(engine, kFill, *next);
}

} // namespace engine::edit_cmds
