#pragma once
// Whether colour settings can be used as they stand: each working space names a profile of its
// colour model (a built-in name, or an ICC file read and parsed at each check), the working RGB
// space can be both the source and the destination of a transform under the settings' intent,
// the monitor profile (unless "auto" or empty) is an RGB profile, and the intent is one of the
// four. The first problem is answered as a message; the settings are only read.

#include "engine/color_policy.hpp"

#include <expected>
#include <string>

namespace engine::prefs {

[[nodiscard]] std::expected<void, std::string> validate_color_settings(const ColorSettings &s);

} // namespace engine::prefs
