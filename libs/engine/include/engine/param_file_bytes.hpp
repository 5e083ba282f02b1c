#pragma once
// The bytes of an input file a command takes either inline as "data" (standard Base64) or by
// "path"; "data" wins when both are given. `label` names the kind of file in the usage error.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

[[nodiscard]] EngineResult<std::vector<std::uint8_t>>
param_file_bytes(const nlohmann::json &params, std::string_view command_id, std::string_view label);

} // namespace engine
