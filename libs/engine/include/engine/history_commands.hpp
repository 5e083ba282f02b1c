#pragma once
// The commands on the active document's history and snapshots: undo, redo and the toggle
// between the last two states, and the History panel's commands that select and delete states,
// make a new document from a state, and create, select, rename and delete snapshots.
//
// Checks answer a plain reason; handlers answer a JSON value or an EngineError (NoDocument,
// InvalidParams with the command id, or Message). Every failure leaves the document and its
// history as they were, except that "history.deleteState" keeps the undos it already did when a
// later one is refused. No command copies a state's pixels.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace engine {

[[nodiscard]] CheckResult check_can_undo(const Engine &engine); // "nothing to undo"
[[nodiscard]] CheckResult check_can_redo(const Engine &engine); // "nothing to redo"
// "the oldest state can't be deleted"
[[nodiscard]] CheckResult check_can_delete_state(const Engine &engine);
// "the history holds only one state"
[[nodiscard]] CheckResult check_can_select_state(const Engine &engine);

// (state, n): "state" as a number 0..n (absent or null: n, the current state).
[[nodiscard]] EngineResult<std::pair<std::int64_t, std::int64_t>>
history_state_param(const Engine &engine, std::string_view id, const nlohmann::json &params);
// "name" trimmed; none when absent or null.
[[nodiscard]] EngineResult<std::optional<std::string>>
history_name_param(std::string_view id, const nlohmann::json &params);
// The position in the active entry's snapshots of the snapshot "snapshot" names.
[[nodiscard]] EngineResult<std::size_t> snapshot_param(const Engine &engine, std::string_view id,
                                                       const nlohmann::json &params);

[[nodiscard]] EngineResult<nlohmann::json> undo_command(Engine &engine,
                                                        const nlohmann::json &params);
[[nodiscard]] EngineResult<nlohmann::json> redo_command(Engine &engine,
                                                        const nlohmann::json &params);
[[nodiscard]] EngineResult<nlohmann::json> toggle_last_state(Engine &engine,
                                                             const nlohmann::json &params);
[[nodiscard]] EngineResult<nlohmann::json> history_delete_state(Engine &engine,
                                                                const nlohmann::json &params);
[[nodiscard]] EngineResult<nlohmann::json> history_new_document(Engine &engine,
                                                                const nlohmann::json &params);
[[nodiscard]] EngineResult<nlohmann::json> history_new_snapshot(Engine &engine,
                                                                const nlohmann::json &params);
[[nodiscard]] EngineResult<nlohmann::json> history_select_snapshot(Engine &engine,
                                                                   const nlohmann::json &params);
[[nodiscard]] EngineResult<nlohmann::json> history_rename_snapshot(Engine &engine,
                                                                   const nlohmann::json &params);
[[nodiscard]] EngineResult<nlohmann::json> history_delete_snapshot(Engine &engine,
                                                                   const nlohmann::json &params);
[[nodiscard]] EngineResult<nlohmann::json> history_select_state(Engine &engine,
                                                                const nlohmann::json &params);

// InvalidParams {"history.selectState", message}.
EngineError selectstate_params_error(std::string message);
// InvalidParams {id, "no snapshot {}"}.
EngineError no_snapshot_error(std::string_view id, std::uint64_t snapshot);

// A copy of the document whose layer list is the one given layer, with that layer active and
// alone selected.
std::pair<DocState, HistorySelection> single_layer_state(const doc::Document &document,
                                                         const doc::Layer &layer);

// A copy of the document whose layer list is one raster layer "Merged Layers" holding the visible
// layers merged over the canvas (in the document's depth, with alpha), active and alone selected.
std::pair<DocState, HistorySelection> merged_layers_state(const doc::Document &document);

} // namespace engine
