/*
 * Turns the JSON parameters of stroke commands into validated points and brush settings. A brush
 * is built in layers: a JSON record comes from the current brush, a preset and a "brush" object,
 * is converted to settings, and then single keys, colours, erase flag and seed are laid over it.
 * The pencil builder runs that same path first, then applies the paint mode and forces aliased
 * edges. Failures come back as errors naming the command, while many optional values of the wrong
 * type are just ignored.
 */
#include "paint_cmds/stroke_params.hpp"

#include "paint_cmds/brush_record.hpp"

#include "brush_cmds/brush_merge.hpp"
#include "brush_cmds/current_brush.hpp"
#include "brush_cmds/preset_pick.hpp"

#include "engine/blend_mode_param.hpp"
#include "engine/param_color.hpp"
#include "engine/preset_store.hpp"

#include "paint/splitmix.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {
namespace {

using nlohmann::json;

// Leaves `out` untouched when the element is absent or not a number, so callers keep the field's
// default; a found number is converted to the field's own type.
bool number_at(const json &array, std::size_t i, auto &out) {
  if (array.size() <= i || !array[i].is_number())
    return false;
  out = array[i].get<std::remove_reference_t<decltype(out)>>();
  return true;
}

// Only x and y are required. The later results are ignored on purpose: [10, 20, null, 5] keeps the
// default pressure and still sets tilt_x to 5.
std::optional<paint::StrokePoint> point_from_array(const json &value) {
  paint::StrokePoint p;
  if (!number_at(value, 0, p.x) || !number_at(value, 1, p.y))
    return std::nullopt;
  number_at(value, 2, p.pressure);
  number_at(value, 3, p.tilt_x);
  number_at(value, 4, p.tilt_y);
  number_at(value, 5, p.rotation);
  number_at(value, 6, p.time_ms);
  number_at(value, 7, p.wheel);
  return p;
}

// An absent key counts as success and keeps the default; false means the key is there with a
// non-numeric value.
bool read_key(const json &object, const char *key, auto &out) {
  const auto it = object.find(key);
  if (it == object.end())
    return true;
  if (!it->is_number())
    return false;
  out = it->get<std::remove_reference_t<decltype(out)>>();
  return true;
}

// Stricter than the array form about types, since one non-numeric key rejects the whole point, but
// looser about presence: a missing "x" or "y" keeps the default coordinate.
std::optional<paint::StrokePoint> point_from_object(const json &value) {
  paint::StrokePoint p;
  if (read_key(value, "x", p.x) && read_key(value, "y", p.y) &&
      read_key(value, "pressure", p.pressure) && read_key(value, "tiltX", p.tilt_x) &&
      read_key(value, "tiltY", p.tilt_y) && read_key(value, "rotation", p.rotation) &&
      read_key(value, "time", p.time_ms) && read_key(value, "wheel", p.wheel))
    return p;
  return std::nullopt;
}

// Out-of-range numbers are pulled to the nearest limit rather than refused; an absent or
// non-numeric key leaves the brush's value alone.
void clamp_key(const json &params, const char *key, float low, float high, float &field) {
  if (const auto it = params.find(key); it != params.end() && it->is_number())
    field = std::clamp(it->get<float>(), low, high);
}

// The brush record a stroke starts from: the current brush, or the named preset picked over
// it, with a "brush" object merged in, its stored tips loaded and a "size" key applied (an
// enabled dual brush keeping its size relative to the brush).
EngineResult<json> stroke_brush_record(const Engine &engine, const json &params,
                                       std::string_view command) {
  // The layers go on from weakest to strongest: a preset is picked over the current brush, "brush"
  // overrides the result, and "size" is applied last.
  json record = current_brush(engine);
  if (const auto preset = params.find("preset"); preset != params.end() && preset->is_string()) {
    auto found = find_brush_preset(engine, preset->get_ref<const std::string &>(), command);
    if (!found)
      return std::unexpected(found.error());
    record = picked_preset_brush(**found, record);
  }
  if (const auto brush = params.find("brush"); brush != params.end() && brush->is_object()) {
    auto merged = brush_from_params(record, *brush, command);
    if (!merged)
      return merged;
    record = std::move(*merged);
  }
  // Runs after the merge, so that it sees the tip the final record names, whether it came from the
  // preset or from the "brush" object.
  if (auto resolved = resolve_brush_tip(engine, record); !resolved)
    return std::unexpected(invalid_params_error(std::string(command), resolved.error()));
  if (const auto size = params.find("size"); size != params.end() && size->is_number()) {
    const float s = std::max(size->get<float>(), paint::kMinBrushSize);
    // Needs the old size, so it has to run before the record is overwritten: going from 20 to 40,
    // it is given 20 and 40.
    scale_dual_brush(record, record["size"].get<double>(), s);
    record["size"] = static_cast<double>(s);
  }
  return record;
}

// Lays top-level keys over the settings already converted from the record, so they win over the
// same values in a preset or "brush" object.
void apply_single_keys(const json &params, paint::BrushSettings &brush) {
  clamp_key(params, "hardness", 0, 1, brush.hardness);
  clamp_key(params, "opacity", 0, 1, brush.opacity);
  clamp_key(params, "flow", 0, 1, brush.flow);
  clamp_key(params, "spacing", 0.01f, 10, brush.spacing);
  // Giving a numeric "smoothing" also switches smoothing on, even when the amount is 0 and the
  // record had it off.
  if (const auto it = params.find("smoothing"); it != params.end() && it->is_number()) {
    brush.smoothing.amount = std::clamp(it->get<float>(), 0.0f, 1.0f);
    brush.smoothing.enabled = true;
  }
}

} // namespace

// Accepts either form of point; any other JSON type gives no point rather than an error.
std::optional<paint::StrokePoint> parse_stroke_point(const json &value) {
  if (value.is_array())
    return point_from_array(value);
  if (value.is_object())
    return point_from_object(value);
  return std::nullopt;
}

// The limit itself is allowed. The finite test rejects NaN and infinities, and the first bad point
// fails the whole list; an empty list passes.
EngineResult<void> validate_points(std::span<const paint::StrokePoint> points,
                                   std::string_view command) {
  const auto inside = [](double v) {
    return std::isfinite(v) && std::abs(v) <= kMaxPointCoordinate;
  };
  for (const paint::StrokePoint &p : points)
    if (!inside(p.x) || !inside(p.y))
      return std::unexpected(invalid_params_error(
          std::string(command),
          fmt::format("point coordinates must be finite and within ±{}", kMaxPointCoordinate)));
  return {};
}

// Unreadable elements are skipped, not reported: [[1,2],"x",[3,4]] yields two points. The "empty"
// error thus also covers a list in which no element could be read. A readable point with an
// out-of-range coordinate, however, fails the command.
EngineResult<std::vector<paint::StrokePoint>> parse_paint_points(const json &params,
                                                                 std::string_view command) {
  const auto it = params.is_object() ? params.find("points") : params.end();
  if (!params.is_object() || it == params.end() || !it->is_array())
    return std::unexpected(invalid_params_error(std::string(command), "missing `points`"));
  std::vector<paint::StrokePoint> points;
  for (const json &element : *it)
    if (const auto point = parse_stroke_point(element))
      points.push_back(*point);
  if (points.empty())
    return std::unexpected(invalid_params_error(std::string(command), "`points` is empty"));
  if (auto valid = validate_points(points, command); !valid)
    return std::unexpected(valid.error());
  return points;
}

// Makes a stroke without a seed repeatable: the same "points" JSON gives the same seed, whatever
// the other parameters are. The serialised text is hashed byte by byte, so 1 and 1.0 count as
// different input. Missing points hash as empty text and give one fixed seed.
std::uint64_t derived_stroke_seed(const json &params) {
  std::string text;
  if (params.is_object())
    if (const auto it = params.find("points"); it != params.end())
      text = it->dump();
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    h ^= static_cast<std::uint8_t>(c);
    // Unsigned multiplication wraps modulo 2^64, which the hash relies on.
    h *= 0x100000001b3ULL;
  }
  return paint::splitmix_mix(h + paint::kGoldenGamma);
}

// Builds the complete brush for a stroke; the command name serves the error messages and is passed
// on to the preset lookup and merge.
EngineResult<paint::BrushSettings>
stroke_brush_from_params(const Engine &engine, const json &params, std::string_view command) {
  if (!params.is_object())
    return std::unexpected(invalid_params_error(std::string(command), "missing `points`"));
  auto record = stroke_brush_record(engine, params, command);
  if (!record)
    return std::unexpected(record.error());
  paint::BrushSettings brush = brush_from_record(*record);
  // Must follow the conversion from the record, which would otherwise replace these values.
  apply_single_keys(params, brush);
  auto paint_colour = param_color(command, params, "color", engine.foreground);
  if (!paint_colour)
    return std::unexpected(paint_colour.error());
  brush.color = *paint_colour;
  brush.background = engine.background;
  const auto erase = params.find("erase");
  // Assigned in every case, so an erase flag from the record does not survive: without a boolean
  // true here, the stroke paints.
  brush.erase = erase != params.end() && erase->is_boolean() && erase->get<bool>();
  const auto seed = params.find("seed");
  // A seed must be stored as an unsigned number. Parsed text 7 qualifies, but -7 and 7.0 fall back
  // to the derived seed, as does a value put into the JSON from a signed C++ integer.
  brush.seed = seed != params.end() && seed->is_number_unsigned() ? seed->get<std::uint64_t>()
                                                                  : derived_stroke_seed(params);
  // Checks the merged record, not the keys laid over it, which were clamped when they were
  // applied.
  if (auto valid = validate_brush_record(*record, command); !valid)
    return std::unexpected(valid.error());
  return brush;
}

// Takes the brush by value and returns the changed copy. A missing or non-string "mode" keeps the
// brush's own mode unless the brush erases.
paint::BrushSettings apply_paint_mode_param(paint::BrushSettings brush, const json &params) {
  const auto it = params.is_object() ? params.find("mode") : params.end();
  const bool named = params.is_object() && it != params.end() && it->is_string();
  std::string name = named ? it->get<std::string>() : std::string();
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // "clear" in any letter case is treated as erasing instead of being looked up as a blend mode.
  if (lower == "clear")
    brush.erase = true;
  // Erasing overrides the requested mode: with "erase" true and "multiply", the result still has
  // Normal.
  if (brush.erase) {
    brush.mode = color::BlendMode::Normal;
    return brush;
  }
  // An unknown name is not an error; the brush keeps the mode it had.
  if (named)
    brush.mode = parse_blend_mode(name).value_or(brush.mode);
  return brush;
}

// Starts from the ordinary stroke brush, so presets, colour and seed behave alike, then returns
// either a block square or an aliased version of that brush.
EngineResult<paint::BrushSettings> pencil_brush_from_params(const Engine &engine,
                                                            const json &params) {
  constexpr std::string_view pencil = "paint.pencil";
  auto built = stroke_brush_from_params(engine, params, pencil);
  if (!built)
    return built;
  const paint::BrushSettings brush = apply_paint_mode_param(*built, params);
  const auto block = params.find("block");
  if (block != params.end() && block->is_boolean() && block->get<bool>()) {
    // The zoom is read and checked in block mode only; elsewhere a bad value goes unnoticed.
    double zoom = 1;
    if (const auto z = params.find("zoom"); z != params.end()) {
      if (!z->is_number() || !std::isfinite(z->get<double>()) || z->get<double>() <= 0)
        return std::unexpected(
            invalid_params_error(std::string(pencil), "`zoom` must be a positive number"));
      zoom = z->get<double>();
    }
    // Starts from default settings and copies over just colours, inks, erase flag, seed and
    // smoothing, so the tip, dynamics, opacity, flow and blend mode of the chosen brush have no
    // effect.
    paint::BrushSettings square;
    // Keeps the square about 16 screen pixels wide: zoom 2 gives 8 document pixels, zoom 0.5 gives
    // 32, and zoom 3 gives 5.33, rounded to 5. At zoom 100 the rounded value is 0, which the lower
    // limit raises to 1.
    square.size = static_cast<float>(std::clamp(std::round(16 / zoom), 1.0, 5000.0));
    square.spacing = 0.25f;
    square.pressure_size = false;
    square.aliased = true;
    square.square = true;
    square.color = brush.color;
    square.background = brush.background;
    square.cmyk_inks = brush.cmyk_inks;
    square.erase = brush.erase;
    square.seed = brush.seed;
    square.smoothing = brush.smoothing;
    return square;
  }
  paint::BrushSettings out = brush;
  out.aliased = true;
  // Full hardness replaces whatever the preset or "brush" object said; only a numeric top-level
  // "hardness", already clamped and applied, is kept.
  if (const auto h = params.find("hardness"); h == params.end() || !h->is_number())
    out.hardness = 1;
  // Flow follows the same rule: a preset with flow 0.3 draws at 1 unless "flow" is given as a
  // number beside the points.
  if (const auto f = params.find("flow"); f == params.end() || !f->is_number())
    out.flow = 1;
  return out;
}

} // namespace engine
