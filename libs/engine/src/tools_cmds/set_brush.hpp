#pragma once
// "tools.setBrush": picks a preset, resets the current brush, or merges brush settings fields
// into it, deeply ({"brush": {...}} and top-level fields, the top-level ones winning). The new
// brush is checked and its stored tips loaded before anything changes, so a failure leaves the
// brush, its preset name, the foreground colour and the coalescing group as they were. Edits
// carrying one "coalesce" text form a group whose command log record holds the net change.
// Answers the new brush as "brush.get" does.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {

[[nodiscard]] EngineResult<nlohmann::json> tools_set_brush(Engine &engine,
                                                           const nlohmann::json &params);

} // namespace engine
