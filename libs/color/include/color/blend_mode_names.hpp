#pragma once
// The two names of every blend mode: the stored name that documents and parameters spell
// ("LinearDodge") and the display name that menus and inspection show ("Linear Dodge (Add)").
// One row per mode, in BlendMode order; every reader of either name goes through here.

#include "color/blend_mode.hpp"

#include <optional>
#include <string_view>

namespace color {

// A number outside the enumeration reads as Normal.
std::string_view blend_mode_name(BlendMode mode) noexcept;
std::string_view blend_mode_display_name(BlendMode mode) noexcept;

// The mode whose stored name is exactly `name`.
[[nodiscard]] std::optional<BlendMode> parse_blend_mode_name(std::string_view name) noexcept;

} // namespace color
