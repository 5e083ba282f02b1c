#pragma once
// Drawing helpers the kit's widgets share (private to editor_ui).

#include "editor_ui/fonts.hpp"
#include "editor_ui/widgets.hpp"

#include <imgui.h>

#include <string_view>

namespace ui::detail {

inline ImVec2 v2(float x, float y) { return ImVec2(x, y); }
inline Rect to_rect(ImVec2 a, ImVec2 b) { return {a.x, a.y, b.x, b.y}; }
inline ImVec2 min_of(const Rect &r) { return {r.x0, r.y0}; }
inline ImVec2 max_of(const Rect &r) { return {r.x1, r.y1}; }

struct LaidText {
  ImFont *font;
  float size;
  ImVec2 extent;
};

inline LaidText lay_text(std::string_view text, FontFamily family, float points) {
  note_shown_text(text);
  ImFont *font = ui_font(family, points);
  const float size = ui_font_draw_size(font) * points / font->FontSize;
  const ImVec2 extent =
      font->CalcTextSizeA(size, 1e9f, 0.0f, text.data(), text.data() + text.size());
  return {font, size, extent};
}

// The width in points of the text laid out on one line in the family at the size (inside a
// frame only: the fonts exist from the toolkit's first frame on).
inline float measure_text_width(std::string_view text, FontFamily family, float points) {
  return lay_text(text, family, points).extent.x;
}

inline void draw_text(ImDrawList *list, const LaidText &laid, ImVec2 pos, std::uint32_t colour,
                      std::string_view text) {
  list->AddText(laid.font, laid.size, pos, colour, text.data(), text.data() + text.size());
}

// Takes a w x h rectangle from the layout with button sense and returns it with its state.
Response take_button(const char *id, ImVec2 size, Rect &out);

} // namespace ui::detail

namespace ui::detail {

inline bool key_pressed(ImGuiKey key) {
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false);
}
inline int key_presses(ImGuiKey key) {
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true) ? 1 : 0;
}

} // namespace ui::detail
