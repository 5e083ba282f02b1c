/*
 * Checks the colour picker on two levels. The model tests call the conversions directly: hex text,
 * the form with its kept HSB or Lab origin, and the field and slider positions for a mode. The
 * frame tests draw the picker columns in a fixed ImGui window, click at known points, and then
 * read the colour back from the JSON form, which carries the picker's state from one frame to the
 * next.
 */
#include "editor_ui/color_picker_columns.hpp"
#include "editor_ui/color_picker_model.hpp"
#include "editor_ui/language.hpp"

#include "frame_harness.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace ui {
namespace {

using nlohmann::json;

TEST(ColorPickerModel, HexTextAndHsb) {
  EXPECT_EQ(parse_hex_color("#ff8000"), (PickerRgb{1, 128.0f / 255, 0}));
  // Covers a missing hash, too few and too many digits, characters that are not hex, and empty
  // text. None of them may yield a partial colour.
  for (const char *bad : {"ff8000", "#ff80", "#gg8000", "#ff80000", ""})
    EXPECT_EQ(parse_hex_color(bad), std::nullopt) << bad;
  // Components are clamped to 0..1 and then rounded: 0.5 x 255 = 127.5 becomes 128, which is 80 in
  // hex, and 2 becomes ff.
  EXPECT_EQ(hex_color_text({1, 0.5f, 2}), "#ff80ff");
  EXPECT_EQ(hex_color_text({-1, 0, 0}), "#000000");
  EXPECT_EQ(hex_color_text(hsb_to_rgb(0, 1, 1)), "#ff0000");
  EXPECT_EQ(hex_color_text(hsb_to_rgb(120, 1, 1)), "#00ff00");
  // Hue wraps around the circle, so -120 is the same as 240, pure blue.
  EXPECT_EQ(hex_color_text(hsb_to_rgb(-120, 1, 1)), "#0000ff");
  EXPECT_EQ(hex_color_text(hsb_to_rgb(200, 0, 0.5f)), "#808080");
}

TEST(ColorPickerModel, KeptValuesStandWhileTheyGiveTheSameColour) {
  // A grey keeps the hue it was edited at.
  const ColorPickerValues grey =
      read_color_picker_form({{"color", "#808080"}, {"__hsv", {200, 0, 0.5}}});
  // Grey has no hue of its own, so deriving it from the colour would lose the 200. It survives
  // because HSB 200, 0, 0.5 still gives #808080.
  EXPECT_FLOAT_EQ(grey.hsv[0], 200);
  EXPECT_FLOAT_EQ(field_marker_position("h", grey).t, 200.0f / 360);
  // Values that no longer give the colour are replaced by ones derived from it.
  const ColorPickerValues stale =
      read_color_picker_form({{"color", "#ff0000"}, {"__hsv", {200, 1, 1}}});
  EXPECT_FLOAT_EQ(stale.hsv[0], 0);
  // Unreadable form values do not fail: a bad colour reads as black, and a kept value of the wrong
  // type is ignored and derived from the colour instead.
  EXPECT_EQ(read_color_picker_form({{"color", "red"}}).rgb, (PickerRgb{0, 0, 0}));
  EXPECT_EQ(read_color_picker_form({{"color", "#00ff00"}, {"__hsv", "x"}}).hsv[0], 120);
}

TEST(ColorPickerModel, StoringSnapsWebColoursAndKeepsOneOrigin) {
  json form = {{"__lab", {50, 0, 0}}, {"__cmyk", {0, 0, 0, 1}}};
  // Storing an HSB origin removes the Lab and CMYK ones, which described the previous colour and
  // would contradict the new one.
  color_picker_form_state(form, {1, 0, 0}, HsvOrigin{0, 1, 1});
  EXPECT_EQ(form, (json{{"color", "#ff0000"}, {"__hsv", {0.0, 1.0, 1.0}}}));
  json web = {{"__webOnly", true}};
  // Channels snap to multiples of 0.2: 0.45 goes to 0.4 (66), 0.05 to 0 and 0.95 to 1 (ff). The
  // given origin no longer matches the snapped colour, so it is not stored.
  color_picker_form_state(web, {0.45f, 0.05f, 0.95f}, HsvOrigin{1, 1, 1});
  EXPECT_EQ(web, (json{{"__webOnly", true}, {"color", "#6600ff"}})); // steps of 0x33, no origin
  // None means that the colour is already a web colour and needs no snapping.
  EXPECT_EQ(nearest_web_color({0.4f, 0, 1}), std::nullopt);
  EXPECT_EQ(hex_color_text(*nearest_web_color({0.45f, 0.05f, 0.95f})), "#6600ff");
}

TEST(ColorPickerModel, FieldAndSliderFollowTheModeTable) {
  ColorPickerValues v;
  v.rgb = {0.2f, 0.4f, 0.6f};
  v.hsv = {210, 2.0f / 3, 0.6f};
  v.lab = {50, 10, -20};
  // Returns the field's x and y followed by the slider position t, so one comparison covers the
  // marker.
  const auto m = [&](const char *mode) {
    const MarkerPosition p = field_marker_position(mode, v);
    return std::array<float, 3>{p.x, p.y, p.t};
  };
  // Mode "r" puts red on the slider, blue across and green upwards. As y runs downwards, green 0.4
  // lies at 1 - 0.4 = 0.6.
  EXPECT_EQ(m("r"), (std::array<float, 3>{0.6f, 0.6f, 0.2f}));
  EXPECT_EQ(m("v"), (std::array<float, 3>{210.0f / 360, 1 - 2.0f / 3, 0.6f}));
  // An unknown mode behaves like "h".
  EXPECT_EQ(m("bogus"), m("h"));
  // The range -128..127 maps onto 0..1, so a = 10 lies at (10 + 128) / 255.
  EXPECT_FLOAT_EQ(m("lab_a")[2], 138.0f / 255);
  EXPECT_EQ(field_color_at("g", 0.5f, 1, 0), (PickerRgb{1, 0.5f, 1}));
  // The hue slider shows pure hues, without the saturation and brightness of the current colour.
  EXPECT_EQ(slider_color_at("h", 0, v), (PickerRgb{1, 0, 0}));
  // A slider press at the top of "lab_a" gives a = 127, at the bottom -128.
  const auto top = std::get<LabOrigin>(slider_pick("lab_a", 1, v).second);
  const auto bottom = std::get<LabOrigin>(slider_pick("lab_a", 0, v).second);
  EXPECT_FLOAT_EQ(top.a, 127);
  EXPECT_FLOAT_EQ(bottom.a, -128);
  EXPECT_FLOAT_EQ(top.l, 50);
  const auto hue = std::get<HsvOrigin>(slider_pick("h", 0.5f, v).second);
  EXPECT_FLOAT_EQ(hue.h, 180);
  EXPECT_FLOAT_EQ(hue.s, 2.0f / 3);
  // In the RGB modes the colour itself is exact, so there is no origin to keep.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(slider_pick("r", 0.5f, v).second));
}

TEST(ColorPickerModel, ValueFieldsShowAndReplaceOneComponent) {
  const ColorPickerValues v = read_color_picker_form({{"color", "#336699"}});
  EXPECT_FLOAT_EQ(component_value("h", v), 210);
  EXPECT_NEAR(component_value("s", v), 66.67f, 0.01f);
  EXPECT_FLOAT_EQ(component_value("g", v), 102);
  EXPECT_EQ(component_range("lab_a").min, -128);
  EXPECT_EQ(component_range("v").max, 100);
  const auto [red, none] = with_component("r", 255, v);
  EXPECT_EQ(hex_color_text(red), "#ff6699");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(none));
  const auto [hue, hsv] = with_component("h", 400, v); // clamped to the range
  EXPECT_FLOAT_EQ(std::get<HsvOrigin>(hsv).h, 360);
  // The origin keeps 360 as entered, although it gives the same colour as hue 0.
  EXPECT_EQ(hex_color_text(hue), hex_color_text(hsb_to_rgb(0, 2.0f / 3, 0.6f)));
  const auto [grey, lab] = with_component("lab_a", std::nanf(""), v);
  // NaN ends up at the lower end of the range, so it never reaches the stored colour.
  EXPECT_FLOAT_EQ(std::get<LabOrigin>(lab).a, -128);
  (void)grey;
}

TEST(ColorPickerFrames, FieldPressStoresTheColourAndOkDecides) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness h;
  json form = {{"__colorPicker", "foreground"}, {"color", "#000000"}, {"__orig", "#000000"}};
  DialogResult result = DialogResult::Undecided;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(520, 400));
    ImGui::Begin("##picker", nullptr, ImGuiWindowFlags_NoDecoration);
    // Reset before drawing, so that the value after a frame is that frame's own answer.
    result = DialogResult::Undecided;
    color_picker_columns(form, result);
    ImGui::End();
  };
  // One frame is drawn before the click so that ImGui already knows the window and the field under
  // the pointer.
  h.frame(draw);
  const float pad = ImGui::GetStyle().WindowPadding.x;
  // Mode "h" at hue 0: the field's top right corner is pure red.
  h.click(pad + 199, pad + 1, draw);
  const auto red = parse_hex_color(form["color"].get<std::string>());
  ASSERT_TRUE(red);
  // The click lands just inside the corner, one point off the edge, so the colour is only nearly
  // pure red.
  EXPECT_GT((*red)[0], 0.98f);
  EXPECT_LT((*red)[1], 0.02f);
  ASSERT_TRUE(form.contains("__hsv"));
  EXPECT_EQ(result, DialogResult::Undecided);
}

TEST(ColorPickerFrames, ScreenPickButtonStartsAPickAndTakesItsColour) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness h;
  json form = {{"__colorPicker", "foreground"}, {"color", "#000000"}, {"__orig", "#000000"}};
  std::vector<std::uint64_t> started;
  std::optional<std::array<float, 3>> waiting;
  bool busy = false;
  // The three callbacks start a pick, take a finished colour and tell whether a pick is running.
  // The id 7 passed to the column must come back in the first two.
  const ScreenColorPick pick{[&](std::uint64_t id) { started.push_back(id); },
                             [&](std::uint64_t id) {
                               // The exchange empties the slot as it hands the colour over, so a
                               // second request gets nothing.
                               return id == 7 ? std::exchange(waiting, std::nullopt) : std::nullopt;
                             },
                             [&] { return busy; }};
  const ScreenColorPick no_capture;
  // The draw lambda reads this pointer on every frame, so the facility can be swapped between
  // clicks.
  const ScreenColorPick *in_use = &pick;
  ImVec2 column_max;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(520, 400));
    ImGui::Begin("##picker-screen", nullptr, ImGuiWindowFlags_NoDecoration);
    color_picker_left_column(form, *in_use, 7);
    // Must directly follow the column, because ImGui reports the rectangle of the last item
    // submitted.
    column_max = ImGui::GetItemRectMax();
    ImGui::End();
  };
  h.frame(draw);
  // The button closes the column, so its bottom is the column's.
  const float x = ImGui::GetStyle().WindowPadding.x + 4, y = column_max.y - 4;
  h.click(x, y, draw);
  EXPECT_EQ(started, (std::vector<std::uint64_t>{7}));
  // While a pick runs, or without a capture facility, the button starts nothing.
  busy = true;
  h.click(x, y, draw);
  in_use = &no_capture;
  h.click(x, y, draw);
  in_use = &pick;
  EXPECT_EQ(started.size(), 1u);
  // The delivered colour becomes the new colour once; the current colour stays.
  waiting = std::array<float, 3>{1, 0.4f, 0};
  h.frame(draw);
  // 0.4 x 255 = 102, which is 66 in hex.
  EXPECT_EQ(form["color"], "#ff6600");
  EXPECT_EQ(form["__orig"], "#000000");
  EXPECT_FALSE(waiting);
}

} // namespace
} // namespace ui
