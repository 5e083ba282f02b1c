#pragma once
// "layer.setProps": one set of property changes applied to one layer or several in one history
// step, all or nothing. Parameter errors are InvalidParams for "layer.setProps".

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace doc {
struct Document;
}

namespace engine {
struct Engine;

// The first bottom layer when it is an unclipped pixel layer locked for transparency and
// position; no other layer is the Background.
bool is_background_layer(const doc::Document &document, std::uint64_t id);

// Nothing when the key is absent; a JSON number in 0..1 as a 32-bit float; anything else fails.
[[nodiscard]] EngineResult<std::optional<float>> param_unit_fraction(const nlohmann::json &params,
                                                                     std::string_view key);

[[nodiscard]] EngineResult<void> apply_layer_props(Engine &engine, std::string step_name,
                                                   const std::vector<std::uint64_t> &layers,
                                                   const nlohmann::json &params,
                                                   std::optional<float> opacity,
                                                   std::optional<float> fill);

} // namespace engine

namespace engine::layer_cmds {

EngineResult<nlohmann::json> set_layer_props(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
