#pragma once
// "layer.copyToDocument": deep copies of layers of one open document added to another as one
// step of the destination, fitted to its colour mode and depth, placed by centre, point or
// offset, and selected there; the destination becomes the active document.

#include "engine/command_spec.hpp"
#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include "doc/layer.hpp"
#include "doc/pattern.hpp"

#include <cstdint>
#include <string>
#include <vector>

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

// Moves every root layer of the document (and what groups hold) by whole pixels: pixels and
// masks, then vector, text and placement content, each against the document as it was.
void offset_root_layers(doc::Document &document, std::int32_t dx, std::int32_t dy);

// The layers, bottom first, as one run directly above the active layer (on top of the root list
// without one) with the patterns appended, committed as one step; the last becomes active.
// Answers the inserted ids in order, or NoDocument.
[[nodiscard]] EngineResult<std::vector<std::uint64_t>>
insert_layers_into_active_document(Engine &engine, std::string step_name,
                                   std::vector<doc::Layer> layers,
                                   std::vector<doc::Pattern> patterns);

// Availability: "no document open", "no active layer", "no other document is open".
[[nodiscard]] CheckResult check_copy_layers_to_document(const Engine &engine);

} // namespace engine

namespace engine::layer_cmds {

EngineResult<nlohmann::json> copy_layers_to_document(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
