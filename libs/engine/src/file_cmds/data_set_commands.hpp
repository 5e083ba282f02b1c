#pragma once
// The handlers of "file.import.variableDataSets" (the CSV file at "path") and
// "file.export.dataSetsAsFiles" (one flattened file per chosen data set into "dir", every name
// planned before the first file is written; the document itself never changes).

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine::file_cmds {

EngineResult<nlohmann::json> import_variable_data_sets(Engine &engine,
                                                       const nlohmann::json &params);
EngineResult<nlohmann::json> export_data_sets_as_files(Engine &engine,
                                                       const nlohmann::json &params);

} // namespace engine::file_cmds
