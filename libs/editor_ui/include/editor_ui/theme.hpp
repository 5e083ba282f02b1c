#pragma once
// The current window's palette and the installation of a theme into Dear ImGui.
//
// Palette colours are premultiplied; ImGui blends straight alpha, so every colour handed to a
// draw list goes through `im_color`.

#include "editor_ui/palette.hpp"

#include <cstdint>

namespace ui {

// The palette stored by apply_theme, else the built-in default (studio).
[[nodiscard]] Palette theme_palette();

// Stores the theme's palette and sets ImGui's look from it.
void apply_theme(Theme theme);

// A premultiplied colour as ImGui's packed straight-alpha colour.
[[nodiscard]] std::uint32_t im_color(Rgba c) noexcept;
// Shading: every channel, alpha included, times f (+0.5, clamped, truncated).
[[nodiscard]] Rgba shade(Rgba c, float f) noexcept;
// A radius rounded to whole points and clamped to 0..255.
[[nodiscard]] float paint_radius(float r) noexcept;

} // namespace ui
