/*
 * Checks how fill and stroke rows read colours and pattern names, and what a click on them writes.
 * The rows do not act themselves: they leave a request or a new value in the JSON form they are
 * given. The click tests therefore draw a row once to learn where its last item lies, click there
 * through the frame harness, and then look at the form.
 */
#include "editor_ui/fill_stroke_rows.hpp"
#include "editor_ui/language.hpp"

#include "frame_harness.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ui {
namespace {

using nlohmann::json;

TEST(FillStrokeRows, HexColourPairsReadOnTheirOwn) {
  // The first character is skipped whatever it is, then three pairs are read, and an unreadable or
  // incomplete pair counts as 0. So "ff8000" reads "f8", "00" and a lone "0", and "+a" passes as
  // 10.
  const std::pair<const char *, Rgba> cases[] = {
      {"#ff8000", {255, 128, 0, 255}},
      {"#FF8000", {255, 128, 0, 255}},
      {"#ff8", {255, 0, 0, 255}},
      {"#zz8000", {0, 128, 0, 255}},
      {"ff8000", {0xf8, 0, 0, 255}},
      {"#+a0000", {10, 0, 0, 255}},
      {"", {0, 0, 0, 255}},
      {"#ff\xc3\xa9"
       "00",
       {255, 0, 0, 255}},
  };
  for (const auto &[text, colour] : cases)
    EXPECT_EQ(form_hex_to_rgb8(text), colour) << text;
}

TEST(FillStrokeRows, PatternDisplayNames) {
  EXPECT_EQ(pattern_display_name("$$$/Presets/Patterns/Fog=Fog"), "Fog");
  // The explicit length of 8 keeps both trailing NULs in the view; a plain literal would end
  // before them.
  EXPECT_EQ(pattern_display_name(std::string_view("Bricks\0\0", 8)), "Bricks");
  EXPECT_EQ(pattern_display_name("$$$/NoEquals"), "$$$/NoEquals");
  EXPECT_EQ(pattern_display_name("a=b"), "a=b");
  EXPECT_EQ(pattern_display_name(""), "");
}

// Draws one row in a plain window and reports the rectangle of the last item it drew.
ImVec2 last_item_centre(const std::function<void()> &row) {
  // A fixed position and size keep the item in the same place, so a centre measured in one frame
  // is still right for the click.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(600, 200));
  ImGui::Begin("##row", nullptr, ImGuiWindowFlags_NoDecoration);
  row();
  // Read before End, while the row's last item is still the current one.
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImGui::End();
  return ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
}

TEST(FillStrokeRows, SwatchAndSnapButtonWriteTheirRequests) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness h;
  json stroke = {{"__stroke", true}};
  ImVec2 swatch;
  const auto draw_stroke = [&] { swatch = last_item_centre([&] { stroke_color_row(stroke); }); };
  h.frame(draw_stroke);
  EXPECT_FALSE(stroke.contains("__pickColor")); // drawing alone asks for nothing
  h.click(swatch.x, swatch.y, draw_stroke);
  EXPECT_EQ(stroke["__pickColor"],
            (json{{"title", "Color Picker (Stroke Color)"}, {"field", "color"}}));

  // With no patterns the row says so, and Snap to Origin still replaces the phase.
  json fill = {{"phase", {3, 4}}, {"pattern", 7}};
  ImVec2 snap;
  const auto draw_fill = [&] { snap = last_item_centre([&] { pattern_picker_row(fill, {}); }); };
  h.frame(draw_fill);
  h.click(snap.x, snap.y, draw_fill);
  EXPECT_EQ(fill["phase"], json::array({0.0, 0.0}));
  EXPECT_EQ(fill["pattern"], 7); // a non-text pattern is left alone until one is chosen
}

TEST(FillStrokeRows, OpeningThePickerReplacesAnEarlierRequest) {
  // The old request is a string, so the new object has to replace it, not merge into it.
  json form = {{"__pickColor", "old"}};
  open_color_picker(form, "color", "Color Picker (Fill Color)");
  EXPECT_EQ(form["__pickColor"],
            (json{{"title", "Color Picker (Fill Color)"}, {"field", "color"}}));
}

} // namespace
} // namespace ui
