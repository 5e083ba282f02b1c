#pragma once
// "filter.cameraRaw": the parameters read as a complete camera raw settings record. A document
// whose colour space encodes with a pure power law lends that gamma when the parameters give
// none; the point curves must follow the curve rules. The develop step that would apply the
// record to the layer is not part of this build, so a valid record answers Unavailable.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace engine::filter_cmds {

// The pure power-law gamma the active document's pixels are encoded with, rounded to four
// decimals (563/256 gives 2.1992); none without a document or for any other transfer curve.
std::optional<double> document_encoding_gamma(const Engine &engine);

// The settings record the command would develop with, or InvalidParams of "filter.cameraRaw".
[[nodiscard]] EngineResult<nlohmann::json> camera_raw_command_params(const Engine &engine,
                                                                     const nlohmann::json &params);

[[nodiscard]] EngineResult<nlohmann::json> filter_camera_raw(Engine &engine,
                                                             const nlohmann::json &params);

} // namespace engine::filter_cmds
