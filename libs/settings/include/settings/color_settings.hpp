#pragma once
// The colour settings record, kept beside the preferences and carried in the preferences JSON
// as "colorSettings": 14 members (working spaces, policies, the ask switches, intent,
// black-point compensation, dithering, the text-blending gamma and the monitor profile).

#include "settings/json_error.hpp"
#include "settings/schema.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>

namespace settings {

const Type &color_settings_type() noexcept;

nlohmann::json default_color_settings();
[[nodiscard]] std::expected<nlohmann::json, JsonError>
deserialize_color_settings(const nlohmann::json &value);
// The same reader, for a value the caller keeps.
[[nodiscard]] std::expected<nlohmann::json, JsonError>
deserialize_color_settings_ref(const nlohmann::json &value);
bool is_valid_color_settings(const nlohmann::json &value);
// All 14 members; a gamma that is not finite is written as null.
nlohmann::json serialize_color_settings(const nlohmann::json &settings);

} // namespace settings
