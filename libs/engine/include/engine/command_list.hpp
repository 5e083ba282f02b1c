#pragma once
// "command.list": every catalogue entry in catalogue order with its current availability. Each
// entry's own check runs once per listing; no handler runs and the listing never fails.

#include "engine/command_spec.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {

// One element: "disabledReason", "enabled", "id", "keywords" (only "select.rect"), "label",
// "menu", "needsDocument", "params", "shortcut".
nlohmann::json command_entry_json(const Engine &engine, const CommandSpec &spec,
                                  const CheckResult &availability);

nlohmann::json command_list_value(const Engine &engine, std::span<const CommandSpec> commands);

[[nodiscard]] EngineResult<nlohmann::json> run_command_list(Engine &engine,
                                                            const nlohmann::json &params);

} // namespace engine
