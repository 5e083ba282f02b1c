#pragma once
// The handler of "file.new".

#include "engine/engine.hpp"
#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine::file_cmds {

// Creates the document the parameters describe as the active one: {"document": index}.
[[nodiscard]] EngineResult<nlohmann::json> new_document_command(Engine &engine,
                                                                const nlohmann::json &params);

} // namespace engine::file_cmds
