#pragma once
// The colour parameter of many commands: "#rrggbb" or "#rrggbbaa" text, or an array of numbers
// [r, g, b, a?] in 0..1. A missing or unreadable value gives the default; only an array entry
// that does not fit a finite 32-bit float is an error (InvalidParams for the command).

#include "engine/engine.hpp"
#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace engine {

[[nodiscard]] EngineResult<Rgba> param_color(std::string_view command, const nlohmann::json &params,
                                             std::string_view key, const Rgba &fallback);

} // namespace engine
