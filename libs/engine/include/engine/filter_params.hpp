#pragma once
// The fixed parameter rules of the filter commands, checked before a filter command is prepared:
// by the command runner for every command it runs and by the window's request check.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace engine {

// Nothing, or InvalidParams {id, message} naming the offending key. Ids without rules (every
// non-filter command) pass without a test. Gallery effects and the Filter Gallery's effect list
// pass until the gallery effect tables exist.
[[nodiscard]] EngineResult<void> validate_filter_params(std::string_view id,
                                                        const nlohmann::json &params);

} // namespace engine
