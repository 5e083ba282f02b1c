#pragma once
// Whether colour settings can be used as they stand: each working space names a profile of its
// colour model (a built-in name, or an ICC file read and parsed at each check), the working RGB
// space can be both the source and the destination of a transform under the settings' intent,
// the monitor profile (unless "auto" or empty) is an RGB profile, and the intent is one of the
// four. The first problem is answered as a message; the settings are only read.

#include "engine/color_policy.hpp"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace engine::prefs {

[[nodiscard]] std::expected<void, std::string> validate_color_settings(const ColorSettings &s);

// A profile setting: a built-in by name, else the ICC file the name is a path of; "unknown
// profile `{}` (built-ins: ..., or a path to an .icc file)" for any other text.
[[nodiscard]] std::expected<std::shared_ptr<const cms::IccProfile>, std::string>
resolve_settings_profile(const std::string &name);

// "RGB", "CMYK", "Gray", "Lab" or "another colour space", as the messages name them.
std::string_view color_space_text(cms::IccColorSpace space) noexcept;

} // namespace engine::prefs
