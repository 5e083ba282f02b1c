#pragma once
// Checking and running commands: the one road every command takes through the engine.
//
// run_command looks the id up in the engine's command table, refuses parameters that are not a
// JSON object (null is accepted), consults the command hook, checks parameter names, prepares
// the parameters and checks availability, the busy rule and the hidden-target rule, sets the
// per-command context (document path, coalescing key, channel restriction, job scope), calls the
// handler under a fault guard, then takes over a job the handler started or runs the
// after-command bookkeeping. Everything runs on the engine's thread; run_command is reentrant.

#include "engine/command_spec.hpp"
#include "engine/engine.hpp"

#include "doc/json_value.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// A command's outcome: its JSON value, or the id of the background job it started.
struct CommandOutcome {
  doc::JsonValue value;
  std::optional<std::uint64_t> job;
};

[[nodiscard]] EngineResult<CommandOutcome>
run_command(Engine &engine, std::string_view id, nlohmann::json params, bool job_scope = false);
// Runs without a job scope and waits for a job the command starts regardless.
[[nodiscard]] EngineResult<nlohmann::json> execute_and_wait(Engine &engine, std::string_view id,
                                                            nlohmann::json params);

// Checks without running: lookup ("unknown command `{}`"), parameter normalisation,
// availability, busy. Messages are plain, not wrapped in Unavailable.
[[nodiscard]] CheckResult check_command(const Engine &engine, std::string_view id,
                                        const nlohmann::json &params);
bool can_run_command(const Engine &engine, std::string_view id);
bool can_run_command_with(const Engine &engine, std::string_view id, const nlohmann::json &params);

[[nodiscard]] CheckResult check_available(const Engine &engine, const CommandSpec &spec,
                                          const nlohmann::json &params);
[[nodiscard]] CheckResult check_not_busy(const Engine &engine, std::string_view id,
                                         bool changes_document);
// The prepared parameters the handler gets, or Unavailable / the hidden-target Message.
[[nodiscard]] EngineResult<nlohmann::json> prepare_command(Engine &engine, const CommandSpec &spec,
                                                           const nlohmann::json &params);

// Writes the active entry's edit target into "target" for commands that edit a target.
nlohmann::json prepare_command_params(const Engine &engine, std::string_view id,
                                      nlohmann::json params);
// True for commands that edit the pixels of the current target.
bool command_edits_target(std::string_view id);
// InvalidParams for an undeclared key of "layer.hideLayers" and "layer.showLayers".
[[nodiscard]] EngineResult<void> check_param_keys(const CommandSpec &spec,
                                                  const nlohmann::json &params);
// "Could not complete your request because the target layer is hidden." for a pixel edit whose
// target layer, or an enclosing group, is hidden.
[[nodiscard]] std::optional<std::string>
check_target_layer_visible(const Engine &engine, std::string_view id, const nlohmann::json &params);

// NoSuchLayer for an id the active document lacks becomes NoSuchLayerHint with the layer list.
EngineError hint_missing_layer(const Engine &engine, EngineError error);
// "the document has no layers", or "the document's layers are … (a `layer` param takes an id or
// a name)" listing at most 20 layers from the top of the flattened list.
std::string layer_list_hint(const doc::Document &document);

// Widens the active entry's partial, non-empty changed region by the area that layers whose
// effects follow their position uncover or cover between `before` (a state of the same
// document from before the command) and the current state.
void changed_region_union(Engine &engine, const DocState &before);

// The bookkeeping after a command succeeded without a job, or after a job's result committed.
void after_command(Engine &engine, std::string_view id, const nlohmann::json &params,
                   bool changes_document, std::size_t log_length_before);

} // namespace engine
