#pragma once
// The ruler guide commands and the ruler origin. Each edits a copy of the active document's
// guides (or origin) and commits it as one named step, also when nothing changed; results are
// JSON null, or the new origin {"x", "y"}.
//
// "view.newGuide", "view.moveGuide", "view.deleteGuide" and "view.clearGuides" share one body
// (edit_guides): their orientation is vertical only for exactly "vertical", and every one of
// them reads "position". "view.editGuide" checks its orientations strictly and carries the
// guide's colour to its new place.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace engine {
struct Engine;
}

namespace engine::view_cmds {

// `operation`: "new", "move", "delete"; anything else clears every guide.
[[nodiscard]] EngineResult<nlohmann::json> edit_guides(Engine &engine, const nlohmann::json &params,
                                                       std::string_view operation);

[[nodiscard]] EngineResult<nlohmann::json> new_guide(Engine &engine, const nlohmann::json &params);
[[nodiscard]] EngineResult<nlohmann::json> move_guide(Engine &engine, const nlohmann::json &params);
[[nodiscard]] EngineResult<nlohmann::json> delete_guide(Engine &engine,
                                                        const nlohmann::json &params);
[[nodiscard]] EngineResult<nlohmann::json> clear_guides(Engine &engine,
                                                        const nlohmann::json &params);
[[nodiscard]] EngineResult<nlohmann::json> edit_guide(Engine &engine, const nlohmann::json &params);

[[nodiscard]] EngineResult<nlohmann::json> set_ruler_origin(Engine &engine,
                                                            const nlohmann::json &params);
[[nodiscard]] EngineResult<nlohmann::json> reset_ruler_origin(Engine &engine,
                                                              const nlohmann::json &params);

} // namespace engine::view_cmds
