#pragma once
// "image.analysis.selectDataPoints": which data points the next recordings keep for each
// measurement source. The three lists change together or not at all.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine::image_cmds {

// "selection", "ruler", "count": an array of keys (the list as given) or an object of bools
// (each key switched on or off); "reset": true starts from the defaults. Answers
// {"dataPoints", "available", "columns"}.
EngineResult<nlohmann::json> select_data_points(Engine &engine, const nlohmann::json &params);

} // namespace engine::image_cmds
