#pragma once
// The built-in brush presets: 36 in four groups ("General", "Dry Media", "Wet Media",
// "Special Effects"), in a fixed order.

#include <nlohmann/json_fwd.hpp>

#include <span>
#include <string>
#include <string_view>

namespace settings {

// A new list of the 36 built-in presets, each a `BrushPreset` record {name, brush, builtin true,
// group, folder [], captures {size true, toolSettings true, color false}} whose brush is the
// base brush (the defaults with spacing 0.25 and pressureSize off) with its row's changes; the
// tips of thirteen presets and the dual tip of "Dual Grain" are generated images held inline.
nlohmann::json default_brush_presets();

// The preset record of a built-in preset, taking the brush as it is.
nlohmann::json make_builtin_preset(std::string_view group, std::string_view name,
                                   nlohmann::json brush);

// The built-in presets' names in table order, built once per process.
std::span<const std::string> builtin_brush_preset_names();

} // namespace settings
