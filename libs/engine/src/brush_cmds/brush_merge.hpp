#pragma once
// Brush settings given as a partial JSON object ("tools.setBrush", the painting commands'
// "brush", "brush.presets.save" and "brush.presets.update"): the keys it names change, the rest
// stays. Records are the JSON form of settings/brush_settings.hpp with every key present.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace engine {

// The pattern a texture holds when none is given: {"procedural": paper, 128, seed 1}.
const nlohmann::json &blank_brush_pattern();

// Merges `patch` into `target` in place: two objects merge key by key, recursively where both
// values are objects, except that two objects of one key each with different keys (a tip or
// pattern changing kind) make the target a copy of the patch; any other value, null included,
// replaces. Nothing is ever removed. Never fails.
void merge_json(nlohmann::json &target, const nlohmann::json &patch);

// `base` with `patch` merged over its JSON form and read back as a record. The sampled tips and
// the texture pattern the patch does not name never pass through the merge and come back as
// they were. When the patch gives "size" but not the dual brush's, an enabled dual brush keeps
// its size relative to the brush (at most 5000 px). Fails with InvalidParams of `command`,
// "invalid brush: {}" with the reader's message; `base` is never changed.
[[nodiscard]] EngineResult<nlohmann::json> brush_from_params(const nlohmann::json &base,
                                                             const nlohmann::json &patch,
                                                             std::string_view command);

// The brush size, dual brush size and the two scatter amounts within their limits, else
// InvalidParams of `command` with the first failing check's message.
[[nodiscard]] EngineResult<void> validate_brush_record(const nlohmann::json &brush,
                                                       std::string_view command);

// Sets the dual brush's size to dual × new size / old size (at most 5000) when the dual brush
// is enabled and both sizes are finite and above 0, so it keeps its size relative to the brush.
void scale_dual_brush(nlohmann::json &brush, double old_size, double new_size);

} // namespace engine
