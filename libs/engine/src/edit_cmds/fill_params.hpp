#pragma once
// The parameter readers Fill and Stroke share: the blend mode, the opacity percentage and the
// preserve-transparency switch, each refused with the command's InvalidParams text.

#include "engine/engine_error.hpp"

#include "color/blend_mode.hpp"
#include "geom/rect.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace doc {
struct Document;
}

namespace engine::edit_cmds {

// The member at `key`, or null when it is absent or JSON null.
const nlohmann::json *param_member(const nlohmann::json &params, const char *key);

// Default Normal; Pass Through is refused like an unknown name. `label` is how the type error
// names the key ("`mode`" for Fill, "mode" for Stroke).
[[nodiscard]] EngineResult<color::BlendMode>
param_blend_mode(std::string_view command, const nlohmann::json &params, std::string_view label);
// 0..100 (clamped) as 0..1; default 1.
[[nodiscard]] EngineResult<float> param_opacity(std::string_view command,
                                                const nlohmann::json &params);
[[nodiscard]] EngineResult<bool> param_bool(std::string_view command, const nlohmann::json &params,
                                            const char *key, bool fallback);

} // namespace engine::edit_cmds
