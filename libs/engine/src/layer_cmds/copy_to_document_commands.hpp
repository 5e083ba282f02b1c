#pragma once
// "layer.copyToDocument": deep copies of layers of one open document added to another as one
// step of the destination, fitted to its colour mode and depth, placed by centre, point or
// offset, and selected there; the destination becomes the active document.

#include "engine/command_spec.hpp"
#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace doc {
struct Document;
}

namespace engine {
struct Engine;

// Layers from another document made to fit the destination: fresh link groups, fresh
// smart-object contents ids, colours converted to the destination's profile (its own, else the
// working space of its mode) with the colour settings' intent and black-point compensation
// when the modes or profiles differ, and pixel surfaces in the destination's depth.
[[nodiscard]] EngineResult<void> adapt_layers_to_document(const Engine &engine,
                                                          doc::Document &incoming,
                                                          const doc::Document &destination);

// Availability: "no document open", "no active layer", "no other document is open".
[[nodiscard]] CheckResult check_copy_layers_to_document(const Engine &engine);

} // namespace engine

namespace engine::layer_cmds {

EngineResult<nlohmann::json> copy_layers_to_document(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
