/*
 * Finds presets by name, checks name parameters and works out what picking a preset gives. A
 * command's name passes through preset_name_param, and through named_preset_param when the preset
 * must already exist. picked_preset_brush lays the preset over the current brush and then puts
 * back what the preset's "captures" flags exclude, while captured_preset_colour gives the colour
 * separately. Nothing here changes the engine; callers store the results.
 */
#include "brush_cmds/preset_pick.hpp"

#include "brush_cmds/brush_merge.hpp"
#include "brush_cmds/current_brush.hpp"

#include "paint/preset_apply.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <string>

namespace engine {
namespace {

using nlohmann::json;

constexpr std::array<const char *, 5> kToolSettingKeys{"mode", "opacity", "flow", "pressureSize",
                                                       "pressureOpacity"};

// A capture flag of the preset; an absent one takes the record's default.
bool captures(const json &preset, const char *key, bool fallback) {
  const auto it = preset.find("captures");
  if (it == preset.end() || !it->is_object())
    return fallback;
  const auto flag = it->find(key);
  return flag != it->end() && flag->is_boolean() ? flag->get<bool>() : fallback;
}

// An absent or non-numeric size gives 0, which makes scale_dual_brush leave the dual brush alone.
double size_of(const json &brush) {
  const auto it = brush.find("size");
  return it != brush.end() && it->is_number() ? it->get<double>() : 0;
}

std::string trimmed(const std::string &text) {
  constexpr std::string_view space = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(space);
  if (first == std::string::npos)
    return {};
  // For two spaces, "Soft" and two more spaces, first is 2 and the last match is 5, so 5 - 2 + 1 =
  // 4 characters are kept.
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

} // namespace

EngineResult<const json *> find_brush_preset(const Engine &engine, std::string_view name,
                                             std::string_view command) {
  const json &presets = brush_preset_list(engine);
  const auto index = paint::find_preset_by_name(presets, name);
  if (!index)
    return std::unexpected(invalid_params_error(std::string(command),
                                                fmt::format("no brush preset named `{}`", name)));
  // Points into the engine's list, so it must not be used after the list has been changed.
  return &presets[*index];
}

EngineResult<std::string> preset_name_param(const json &params, std::string_view command) {
  const auto it = params.is_object() ? params.find("name") : params.end();
  std::string name = params.is_object() && it != params.end() && it->is_string()
                         ? trimmed(it->get_ref<const std::string &>())
                         : std::string();
  // Catches an absent name, one that is not a string and one made of whitespace alone.
  if (name.empty())
    return std::unexpected(invalid_params_error(std::string(command), "missing `name`"));
  return name;
}

EngineResult<std::string> named_preset_param(const Engine &engine, const json &params,
                                             std::string_view command) {
  auto name = preset_name_param(params, command);
  if (!name)
    return name;
  if (auto found = find_brush_preset(engine, *name, command); !found)
    return std::unexpected(found.error());
  return name;
}

json picked_preset_brush(const json &preset, const json &current) {
  const json &settings = preset.is_object() ? preset.value("brush", json::object()) : json();
  json result = paint::apply_preset_to_settings(settings, current);
  if (!captures(preset, "size", true)) {
    result["size"] = current["size"];
    // The dual brush follows the size put back above: a preset of size 100 with an enabled dual
    // brush of 40, picked at a current size of 50, gets 40 × 50 / 100 = 20.
    scale_dual_brush(result, size_of(settings), size_of(current));
  }
  // Taken from the current brush by key, so that record must hold all five.
  if (!captures(preset, "toolSettings", true))
    for (const char *key : kToolSettingKeys)
      result[key] = current[key];
  return result;
}

std::optional<Rgba> captured_preset_colour(const json &preset) {
  if (!preset.is_object() || !captures(preset, "color", false))
    return std::nullopt;
  const json &colour = preset.value("brush", json::object()).value("color", json());
  // Anything but exactly four entries gives no colour; within four, an entry that is not a number
  // becomes 0, so [1,"x",0,1] gives 1, 0, 0, 1.
  if (!colour.is_array() || colour.size() != 4)
    return std::nullopt;
  Rgba out{};
  for (std::size_t i = 0; i < 4; ++i)
    out[i] = colour[i].is_number() ? colour[i].get<float>() : 0.0f;
  return out;
}

} // namespace engine
