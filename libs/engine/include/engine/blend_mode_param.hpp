#pragma once
// Blend-mode names as parameters give them: the display name ("Linear Dodge (Add)") or the
// identifier ("LinearDodge"), ignoring ASCII letter case, spaces, "-", "_", "(" and ")".

#include "color/blend_mode.hpp"

#include <optional>
#include <string_view>

namespace engine {

// The first mode, in BlendMode order, one of whose two names matches; nothing when none does.
[[nodiscard]] std::optional<color::BlendMode> parse_blend_mode(std::string_view text);

} // namespace engine
