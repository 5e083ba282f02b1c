/*
 * Turns offsets along one axis into layer moves, applies them to a private copy of the document
 * and commits that copy. Links and nesting are looked up in `start`, which stays unchanged
 * throughout.
 */
#include "layer_cmds/align_moves.hpp"

#include "layer_cmds/move_contents_offsets.hpp"

#include "engine/commit.hpp"

#include "doc/document.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace engine {

EngineResult<nlohmann::json> commit_planned_offsets(Engine &engine, doc::Document working,
                                                    const doc::Document &start,
                                                    const std::vector<PlannedOffset> &plan,
                                                    bool vertical, std::string step_name) {
  std::vector<LayerMove> moves;
  for (const PlannedOffset &planned : plan) {
    // The single offset goes to dy for vertical commands and to dx otherwise; the other axis stays
    // 0.
    const LayerMove move{planned.layer, vertical ? 0 : planned.offset,
                         vertical ? planned.offset : 0};
    for (const std::uint64_t id : with_linked_layers(start, {planned.layer}))
      moves.push_back({id, move.dx, move.dy});
  }
  moves = keep_topmost_moves(start, moves);
  // On failure the working copy is dropped before the commit, so the engine keeps its state.
  if (auto applied = apply_layer_offsets(working, start, moves); !applied)
    return std::unexpected(applied.error());
  // Counted after the reduction, so linked partners count as well. The commit follows even when
  // the count is 0.
  const auto moved = std::count_if(moves.begin(), moves.end(), [](const LayerMove &move) {
    return move.dx != 0 || move.dy != 0;
  });
  commit_document_state(engine, std::move(working), std::move(step_name));
  return nlohmann::json{{"moved", moved}};
}

} // namespace engine
