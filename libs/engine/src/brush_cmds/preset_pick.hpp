#pragma once
// Picking a brush preset by name: the lookup, the "name" parameter of the preset commands and
// the brush a pick gives.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The first preset whose name equals `name` ignoring ASCII letter case, or InvalidParams of
// `command`, "no brush preset named `{}`".
[[nodiscard]] EngineResult<const nlohmann::json *>
find_brush_preset(const Engine &engine, std::string_view name, std::string_view command);

// "name": a text, trimmed of white space, not empty; else InvalidParams of `command`,
// "missing `name`".
[[nodiscard]] EngineResult<std::string> preset_name_param(const nlohmann::json &params,
                                                          std::string_view command);

// The "name" parameter when a preset has that name; the errors of the two above otherwise.
[[nodiscard]] EngineResult<std::string>
named_preset_param(const Engine &engine, const nlohmann::json &params, std::string_view command);

// The brush that picking the preset makes of `current`: the preset's settings with the sections
// `current` locks kept; the current size (an enabled dual brush scaled with it) unless the
// preset captures size, and the current mode, opacity, flow and pressure buttons unless it
// captures tool settings.
nlohmann::json picked_preset_brush(const nlohmann::json &preset, const nlohmann::json &current);

// The preset's colour when it captures colour; none otherwise.
std::optional<Rgba> captured_preset_colour(const nlohmann::json &preset);

} // namespace engine
