#pragma once
// The command guard of sessions with restricted file access: catalogue commands that would read
// or write files through paths in their parameters, with the process's own rights, are refused
// before anything runs, so that a control client's files only go through the document methods
// whose paths are checked beneath the automation roots. The refusal is the Message "automation
// command `{}` uses ambient filesystem paths and is disabled; use capability-scoped document
// methods". A pure function of its arguments.

#include "automation/automation_error.hpp"
#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string_view>

namespace automation {

[[nodiscard]] AutomationResult<void> check_guarded_command(std::string_view id,
                                                           const nlohmann::json &params);
// The same check in the form the engine's command hook takes.
[[nodiscard]] std::expected<void, engine::EngineError>
guarded_command_hook(std::string_view id, const nlohmann::json &params);
// True for a preference path naming a file-system section, or all preferences at once.
bool is_filesystem_pref_path(std::string_view path);

} // namespace automation
