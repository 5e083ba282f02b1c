#pragma once
// The handlers of "measurementLog.list", "measurementLog.delete" and "measurementLog.export".
// They work on the engine's Measurement Log alone: no document is read or changed and no
// history step is pushed. Rows are named by their ids: the non-negative integers of a "rows"
// array, other elements skipped.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine::measurement_log_cmds {

// {"rows": every row as {"id", "values"}, "columns": the keys present}.
EngineResult<nlohmann::json> list_measurements(Engine &engine, const nlohmann::json &params);
// {"rows": [ids]} or {"all": true}; answers {"deleted", "remaining"}.
EngineResult<nlohmann::json> delete_measurements(Engine &engine, const nlohmann::json &params);
// The CSV of the rows named (all without a "rows" array): written to "path" when it is a text,
// else answered as "csv"; {"rows": the count} with either.
EngineResult<nlohmann::json> export_measurements(Engine &engine, const nlohmann::json &params);

} // namespace engine::measurement_log_cmds
