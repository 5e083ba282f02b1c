#pragma once
// The eight built-in looks ("warm", "cool", "tealOrange", "bleachBypass", "fadedFilm",
// "dayForNight", "monoContrast", "crossProcess"): 33-point tables computed afresh on each call.

#include "cms/lut3d.hpp"

#include <optional>
#include <string_view>

namespace cms {

// The look with that id (matched exactly), or nothing for an unknown id.
[[nodiscard]] std::optional<Lut3D> builtin_look(std::string_view id);

} // namespace cms
