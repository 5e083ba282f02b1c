#pragma once
// "image.analysis.recordMeasurements": a measurement of the active document, from its
// selection, its ruler line or its count markers, appended to the engine's Measurement Log.
// The log is the engine's: recording pushes no history step and changes no document. Each row
// keeps only the data points the selection of its source lists; a failure appends nothing and
// uses up no label number or id.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace engine::image_cmds {

// "source": "auto" (default), "selection", "ruler" or "count"; "dateTime": a text stored as the
// rows' time. Answers {"source", "rows": the rows appended, as {"id", "values"}}.
EngineResult<nlohmann::json> record_measurements(Engine &engine, const nlohmann::json &params);

// "label", "dateTime", "document", "source", "scale", "scaleUnits" and "scaleFactor" of a row.
nlohmann::json common_measurement_values(const doc::Document &document, std::string_view source,
                                         const std::string &label, const std::string &date_time);

} // namespace engine::image_cmds
