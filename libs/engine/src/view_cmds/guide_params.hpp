#pragma once
// The "position" and "color" parameters of the guide commands.
//
// A position is a JSON number of document pixels or a length text ("2,54 cm", "50%"); text
// needs the active document (its resolution, canvas size for "%" and the preferences' points
// per inch). `vertical` names the orientation whose extent a percentage is of. A colour is one
// of the nine guide colour names (ASCII case-insensitive) or "#rrggbb". Both answer none when
// the key is absent; every refusal is a Message error.

#include "engine/engine_error.hpp"

#include "doc/guides.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace engine {
struct Engine;
}

namespace engine::view_cmds {

inline constexpr double guide_position_limit = 1000000;

[[nodiscard]] EngineResult<std::optional<double>>
parse_guide_position(const Engine &engine, const nlohmann::json &params, bool vertical);

[[nodiscard]] EngineResult<std::optional<doc::Rgb8>>
parse_guide_color(const nlohmann::json &params);

} // namespace engine::view_cmds
