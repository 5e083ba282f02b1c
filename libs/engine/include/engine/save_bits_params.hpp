#pragma once
// The bit-depth parameters of saving commands: "tgaBits" and "dpxBits". None means automatic
// (the encoder decides from the document); any value outside the lists is refused so that a
// mistyped depth is never taken silently.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

// 24, 32, or none when "tgaBits" is absent or null; else InvalidParams for `command_id` with
// "`tgaBits` must be 24 or 32, got {the given JSON}".
[[nodiscard]] EngineResult<std::optional<std::uint8_t>> param_tga_bits(const nlohmann::json &params,
                                                                       std::string_view command_id);

// 8, 10, 12, 16, or none when "dpxBits" is absent or null; else InvalidParams for `command_id`
// with "`dpxBits` must be 8, 10, 12 or 16, got {the given JSON}".
[[nodiscard]] EngineResult<std::optional<std::uint8_t>> param_dpx_bits(const nlohmann::json &params,
                                                                       std::string_view command_id);

} // namespace engine
