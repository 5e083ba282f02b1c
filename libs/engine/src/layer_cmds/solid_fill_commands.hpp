#pragma once
// "layer.fill.solidColor.set": a new colour for an existing Solid Color fill layer, one history
// step "Solid Color", none when the colour is unchanged. A "document" id refuses a dialog that
// was opened on another document. Parameter errors are InvalidParams of the command.

#include "engine/engine_error.hpp"

#include "color/color_value.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

namespace engine {
struct Engine;

// In a copy of the active document the layer's content becomes a solid fill of `color`,
// committed as "Solid Color". The caller has checked the layer and that the colour changes.
[[nodiscard]] EngineResult<void> set_solid_fill_color(Engine &engine, std::uint64_t layer,
                                                      const color::Color &color);

} // namespace engine

namespace engine::layer_cmds {

[[nodiscard]] EngineResult<nlohmann::json> set_solid_color_fill(Engine &engine,
                                                                const nlohmann::json &params);

} // namespace engine::layer_cmds
