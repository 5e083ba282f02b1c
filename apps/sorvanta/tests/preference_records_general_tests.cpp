// The typed general, workspace, tools and enhanced-control records and their readers.

#include "preference_records_support.hpp"

#include "preferences/general_fields.hpp"
#include "preferences/general_readers.hpp"

#include "settings/preferences.hpp"

namespace {

using namespace app;
using prefs_testing::read_text;

using Curve = std::vector<std::array<float, 2>>;

// Checks the general, workspace, tools and enhanced control records against their settings tables,
// then runs their readers on short JSON texts. A reader starts from the record's defaults and
// changes only what the text names, so the tests look at untouched fields as well as changed ones.
// The pressure curve gets its own test because its points pass through without being normalised.
TEST(GeneralRecords, MatchTheirTables) {
  using settings::section_type;
  prefs_testing::expect_matches_table<General>(*section_type("general"));
  prefs_testing::expect_matches_table<Workspace>(*section_type("workspace"));
  prefs_testing::expect_matches_table<Tools>(*section_type("tools"));
  prefs_testing::expect_matches_table<EnhancedControls>(*section_type("enhancedControls"));

  using prefs_testing::expect_choice_names;
  expect_choice_names<ColorPickerKind>(*section_type("general"), "colorPicker");
  expect_choice_names<ImageInterpolation>(*section_type("general"), "imageInterpolation");
  expect_choice_names<RightClickAction>(*section_type("tools"), "rightClickWithPaintingTools");
}

TEST(GeneralRecords, ReadersGiveTypedValues) {
  const auto general = read_text(read_general, R"({"colorPicker": {"system": null},
      "imageInterpolation": "preserveDetails", "beepWhenDone": true})");
  ASSERT_TRUE(general);
  EXPECT_EQ(general->color_picker, ColorPickerKind::System);
  EXPECT_EQ(general->image_interpolation, ImageInterpolation::PreserveDetails);
  EXPECT_TRUE(general->beep_when_done);
  EXPECT_TRUE(general->auto_show_home_screen);

  // One array element sets just the first field. Comparing the encoded records also proves that
  // the remaining fields kept their defaults.
  const auto workspace = read_text(read_workspace, "[true]");
  ASSERT_TRUE(workspace);
  Workspace expected;
  expected.auto_collapse_icon_panels = true;
  EXPECT_EQ(encode_value(*workspace), encode_value(expected));

  const auto enhanced =
      read_text(read_enhanced_controls, R"({"scrubbySliderAcceleration": false})");
  ASSERT_TRUE(enhanced);
  EXPECT_FALSE(enhanced->scrubby_slider_acceleration);
  // These three were not in the text, so they show the defaults, which are not the same for every
  // gesture.
  EXPECT_TRUE(enhanced->touch_gestures);
  EXPECT_TRUE(enhanced->zoom_with_trackpad_pinch);
  EXPECT_FALSE(enhanced->rotate_view_with_trackpad);

  // The nested value under "unknown" must be skipped whole for the read to succeed. The pause is
  // the largest 32-bit unsigned number and must survive exactly.
  const auto tools = read_text(read_tools, R"({"rightClickWithPaintingTools": "erase",
      "nudgeBundlePauseMs": 4294967295, "unknown": {"a": [1, {"b": []}]}})");
  ASSERT_TRUE(tools);
  EXPECT_EQ(tools->right_click_with_painting_tools, RightClickAction::Erase);
  EXPECT_EQ(tools->nudge_bundle_pause_ms, 4294967295u);
  // Without "pressureCurve" the curve is the straight line from (0, 0) to (1, 1).
  EXPECT_EQ(tools->pressure_curve, (Curve{{0.0F, 0.0F}, {1.0F, 1.0F}}));
}

TEST(GeneralRecords, PressureCurveKeepsThePointsAsWritten) {
  struct Case {
    std::string_view curve;
    Curve points;
  };
  // Points are not sorted, clamped or merged: 1.5 and -2 stay, 0.5 may come before 0.1, and a
  // repeated point is kept. An empty list stays empty and does not bring back the default line.
  const Case cases[] = {
      {"[[0, 0], [0.25, 0.4], [1, 1]]", {{0.0F, 0.0F}, {0.25F, 0.4F}, {1.0F, 1.0F}}},
      {"[]", {}},
      {"[[1.5, -2]]", {{1.5F, -2.0F}}},
      {"[[0.5, 0.5], [0.1, 0.9], [0.5, 0.5]]", {{0.5F, 0.5F}, {0.1F, 0.9F}, {0.5F, 0.5F}}},
  };
  for (const Case &c : cases) {
    // Doubled braces are literal braces to fmt, so the second case becomes {"pressureCurve": []}.
    const auto tools = read_text(read_tools, fmt::format(R"({{"pressureCurve": {}}})", c.curve));
    ASSERT_TRUE(tools) << c.curve;
    EXPECT_EQ(tools->pressure_curve, c.points) << c.curve;
  }
}

TEST(GeneralRecords, ChoiceReaders) {
  EXPECT_EQ(read_text(read_color_picker_kind, R"("adobe")").value(), ColorPickerKind::Adobe);
  EXPECT_EQ(read_text(read_image_interpolation, R"({"nearestNeighbor": null})").value(),
            ImageInterpolation::NearestNeighbor);
  EXPECT_EQ(read_text(read_right_click_action, R"("brushPicker")").value(),
            RightClickAction::BrushPicker);
  // The name is "system" in lower case; a capital makes it an unknown choice.
  EXPECT_FALSE(read_text(read_color_picker_kind, R"("System")"));
}

} // namespace
