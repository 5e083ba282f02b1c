#pragma once
// The built-in brush presets: 36 in four groups ("General", "Dry Media", "Wet Media",
// "Special Effects"), in a fixed order.

#include <span>
#include <string>

namespace settings {

// The built-in presets' names in table order, built once per process.
std::span<const std::string> builtin_brush_preset_names();

} // namespace settings
