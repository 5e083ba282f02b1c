#pragma once
// "layer.list": the layer tree of an open document, top first, nested by group or flat with
// depth and parent. Reads only.

#include "engine/engine_error.hpp"

#include "geom/rect.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace doc {
struct Layer;
}

namespace engine {
struct Engine;

// A layer's painted bounds; a group's the union of its children's; none for nothing painted,
// adjustment and fill layers and layers without a rendered surface.
std::optional<geom::IntRect> layer_tree_bounds(const doc::Layer &layer);

} // namespace engine

namespace engine::layer_cmds {

EngineResult<nlohmann::json> list_layers(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
