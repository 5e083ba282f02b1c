#pragma once
// One whole stroke of a sequential-dab tool ("paint.blur", "paint.sharpen") as one command: the
// stroke is cut into dabs by the brush engine, every dab changes a private float copy of the
// touched region in stroke order (so each dab sees what the previous ones left), and the copy
// is mixed back once, by "opacity" and the selection, as one history step named after the tool.
//
// Stroke keys (percent, as the tools' options show them): "size" in pixels (below 1 counts as
// 1; above 5000 is refused), "hardness" 0..100, "opacity" 1..100 (default 100), "flow" 1..100,
// "spacing" 1..1000 % of the size; a value of another JSON type counts as absent, and the
// absent keys come from the engine's current brush. "layer", "target" and the tool keys as in
// dab_tool.hpp. The result is {"damage": [x, y, width, height]}, the canvas rectangle the
// stroke may have changed. Every refusal leaves the document and its history as they were.

#include "engine/engine.hpp"
#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace engine {

[[nodiscard]] EngineResult<nlohmann::json>
apply_dab_stroke(Engine &engine, const nlohmann::json &params, std::string_view command);

[[nodiscard]] EngineResult<nlohmann::json> blur_stroke(Engine &engine,
                                                       const nlohmann::json &params);
[[nodiscard]] EngineResult<nlohmann::json> sharpen_stroke(Engine &engine,
                                                          const nlohmann::json &params);

} // namespace engine
