#pragma once
// The handler of "file.export.layersToFiles".

#include "engine/engine.hpp"
#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine::file_cmds {

// One file per root layer, top first: {"files": [paths]}.
[[nodiscard]] EngineResult<nlohmann::json> export_layers_to_files(Engine &engine,
                                                                  const nlohmann::json &params);

} // namespace engine::file_cmds
