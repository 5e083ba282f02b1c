#pragma once
// The tool preset pieces other commands share: the five built-in tool presets the list starts
// with, and the rule every named preset's name follows.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace engine {

// [{name, tool, options}] in their fixed order.
const nlohmann::json &builtin_tool_presets();

// The name trimmed of Unicode white space; InvalidParams of `command` with "the preset name is
// empty" or "preset names are at most 255 characters" (counted in code points).
[[nodiscard]] EngineResult<std::string> validate_preset_name(std::string_view name,
                                                             std::string_view command);

} // namespace engine
