#pragma once
// "layer.layerContentOptions" names the editor of the active layer's content, changing
// nothing; revealing a file in the system file manager is planned (and refused for paths the
// file manager's argument cannot carry) before any program is started.

#include "engine/command_spec.hpp"
#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace engine {
struct Engine;

// "no document open", "no active layer", "{} layers have no content options".
[[nodiscard]] CheckResult check_content_options(const Engine &engine);

struct RevealPlan {
  std::string program;
  std::vector<std::string> args;
};

// The program and argument that show the path selected; refused for a comma or a quotation mark.
[[nodiscard]] EngineResult<RevealPlan> plan_reveal_in_file_manager(std::string_view path);

// Starts the planned program without waiting for it (no shell, the path one argument); a dry
// run only answers the plan.
[[nodiscard]] EngineResult<nlohmann::json> reveal_in_file_manager(std::string_view path,
                                                                  bool dry_run);

} // namespace engine

namespace engine::layer_cmds {

EngineResult<nlohmann::json> layer_content_options(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
