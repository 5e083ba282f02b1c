/*
 * Turns a chosen theme into Dear ImGui style state and converts palette colours for drawing.
 * apply_theme looks up the palette, stores it in the window memory and writes it into the global
 * ImGui style; widgets that paint for themselves read the same palette back through theme_palette.
 * Each colour bound for ImGui passes through im_color, because palette colours are premultiplied
 * by alpha while ImGui expects straight alpha.
 */
#include "editor_ui/theme.hpp"

#include "editor_ui/fonts.hpp"
#include "editor_ui/window_memory.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

ImVec4 vec(Rgba c) { return ImGui::ColorConvertU32ToFloat4(im_color(c)); }

} // namespace

Palette theme_palette() { return window_memory().palette.value_or(default_palette()); }

// Divides each channel by alpha with rounding: r = 64 at a = 128 gives (64 * 255 + 64) / 128 =
// 128. The min caps a channel that is larger than its alpha.
std::uint32_t im_color(Rgba c) noexcept {
  // Full transparency has no colour to recover, and the division below would be by zero.
  if (c.a == 0)
    return IM_COL32(0, 0, 0, 0);
  const auto straight = [&](std::uint8_t v) {
    return static_cast<unsigned>(std::min(255, (v * 255 + c.a / 2) / c.a));
  };
  return IM_COL32(straight(c.r), straight(c.g), straight(c.b), c.a);
}

// Alpha is scaled along with the colour, so a factor below 1 fades rather than darkens: opaque r =
// 200 at 0.5 becomes r = 100, a = 128, which im_color turns back into about 200 at half opacity.
Rgba shade(Rgba c, float f) noexcept {
  const auto s = [&](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(v) * f + 0.5f, 0.0f, 255.0f));
  };
  return {s(c.r), s(c.g), s(c.b), s(c.a)};
}

// Gives whole radii from 0 to 255: 3.5 becomes 4, -2 becomes 0, and NaN or infinity becomes 0.
float paint_radius(float r) noexcept {
  if (!std::isfinite(r))
    return 0.0f;
  return std::clamp(std::round(r), 0.0f, 255.0f);
}

void apply_theme(Theme theme) {
  const Palette p = palette_of(theme);
  window_memory().palette = p;
  // The stock colours must be loaded first: they fill the whole colour table, so they would wipe
  // out the overrides below, and they supply the entries not set here.
  if (theme_is_dark(theme))
    ImGui::StyleColorsDark();
  else
    ImGui::StyleColorsLight();
  ImGuiStyle &style = ImGui::GetStyle();
  ImVec4 *c = style.Colors;
  c[ImGuiCol_Text] = vec(p.text);
  c[ImGuiCol_TextDisabled] = vec(p.text_weak);
  c[ImGuiCol_WindowBg] = vec(p.surface_bg);
  // Fully transparent, so a child region shows the window behind it.
  c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_PopupBg] = vec(p.surface_bg);
  c[ImGuiCol_Border] = vec(p.window_border);
  c[ImGuiCol_FrameBg] = vec(p.field_bg);
  c[ImGuiCol_FrameBgHovered] = vec(p.hover_bg);
  c[ImGuiCol_FrameBgActive] = vec(p.pressed_bg);
  c[ImGuiCol_Button] = vec(p.field_bg);
  c[ImGuiCol_ButtonHovered] = vec(p.hover_bg);
  c[ImGuiCol_ButtonActive] = vec(p.pressed_bg);
  c[ImGuiCol_Header] = vec(p.pill || p.bevel ? p.accent : p.accent_fill);
  c[ImGuiCol_HeaderHovered] = vec(p.hover_bg);
  c[ImGuiCol_HeaderActive] = vec(p.pressed_bg);
  c[ImGuiCol_TextSelectedBg] = vec(p.pill || p.bevel ? p.accent : p.accent_fill);
  c[ImGuiCol_Separator] = vec(p.separator);
  c[ImGuiCol_MenuBarBg] = vec(p.panel_bg);
  c[ImGuiCol_TitleBg] = vec(p.panel_bg);
  c[ImGuiCol_TitleBgActive] = vec(p.panel_bg);
  c[ImGuiCol_TableRowBgAlt] = vec(p.field_bg);
  c[ImGuiCol_CheckMark] = vec(p.accent);
  c[ImGuiCol_SliderGrab] = vec(p.accent);
  style.FrameRounding = paint_radius(p.radius_small);
  style.PopupRounding = paint_radius(p.radius_medium);
  style.WindowRounding = paint_radius(p.radius_large);
  style.ChildRounding = paint_radius(p.radius_medium);
  style.GrabRounding = paint_radius(p.radius_small);
  style.FrameBorderSize = 1.0f;
  // Body text is 12 points in the pill themes, 12.5 in the others.
  ImGui::GetIO().FontDefault = ui_font(FontFamily::Proportional, p.pill ? 12.0f : 12.5f);
  style.WindowBorderSize = 1.0f;
}

} // namespace ui
