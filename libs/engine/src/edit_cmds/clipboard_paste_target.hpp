#pragma once
// A paste into a one-channel surface instead of layer pixels: the active layer's mask ("mask"),
// the quick mask ("quickMask") or an alpha channel ({"channel": n}), as the "target" parameter
// names it. The clipboard's pixels, placed as every paste places them, give their grey value
// (0.299 R + 0.587 G + 0.114 B of their display colour), weighed by their alpha and by the
// optional mask surface: transparent parts leave the target as it was. No layer is added, the
// selection is dropped and one step of the given name is pushed.
// Result: {"target": the "target" parameter as given (null without one), "offset": [dx, dy]}.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace raster {
struct Surface;
}

namespace engine {

struct Engine;

[[nodiscard]] EngineResult<nlohmann::json>
paste_into_target(Engine &engine, const nlohmann::json &params, bool in_place,
                  const raster::Surface *mask, std::string step_name);

// The same grey into colour channel `channel` of the active layer's pixels, the other samples
// unchanged. Errors: "no active layer", the locked-layer and not-a-pixel-layer texts, "no colour
// channel {} in this layer". Result: {"layer": the layer's id, "offset": [dx, dy]}.
[[nodiscard]] EngineResult<nlohmann::json>
paste_into_color_channel(Engine &engine, const nlohmann::json &params, std::uint32_t channel,
                         bool in_place, const raster::Surface *mask, std::string step_name);

} // namespace engine
