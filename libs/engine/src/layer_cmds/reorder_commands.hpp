#pragma once
// "layer.moveTo": layers moved or copied above, below or into a target in one history step,
// keeping the nesting limit, the Background at the bottom and clipping groups well formed.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace doc {
struct Document;
struct Layer;
} // namespace doc

namespace engine {
struct Engine;

// The ids that exist, in document order, without those inside another listed layer.
std::vector<std::uint64_t> layer_paths_for_ids(const doc::Document &document,
                                               const std::vector<std::uint64_t> &ids);

// A full copy with fresh ids and the copy name; a copy of the Background has no locks.
[[nodiscard]] EngineResult<doc::Layer> duplicate_layer_for_copy(const doc::Document &document,
                                                                std::uint64_t id);

struct ReorderRequest {
  bool copy = false;
  std::vector<std::uint64_t> ids; // document order, none inside another
  std::uint64_t target = 0;
  std::string position; // "above", "below" or "into"
  std::optional<std::uint64_t> background;
  bool listed = false; // the "layers" form
  std::optional<std::uint64_t> active;
  std::vector<std::uint64_t> given; // the ids of "layers" (single form: the one layer)
};

struct ReorderResult {
  std::size_t moved = 0;
  std::vector<std::uint64_t> new_ids; // copies only
  std::uint64_t active = 0;
};

[[nodiscard]] EngineResult<ReorderResult> reorder_layers(Engine &engine, std::string step_name,
                                                         const ReorderRequest &request);

} // namespace engine

namespace engine::layer_cmds {

EngineResult<nlohmann::json> move_layers_to(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
