/*
 * Checks the arithmetic behind the editor widgets with Google Test by calling plain functions on
 * literal inputs and comparing exact results, without opening a window. The tests are independent,
 * as each builds its own state. Within a test, order can matter: the wheel remainder, the
 * type-ahead buffer, the press guard and the credits sort state are carried from one call to the
 * next, so moving or removing a line changes what later lines should expect.
 */
#include "editor_ui/combo.hpp"
#include "editor_ui/credits_tables.hpp"
#include "editor_ui/slider.hpp"
#include "editor_ui/text_field.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/widgets.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ui {
namespace {

TEST(WidgetKit, DialogButtonSizes) {
  // Width is the text width plus 28, raised to the minimum: 100 + 28 = 128 beats 84, while 20 + 28
  // = 48 loses to it. A NaN minimum acts like 0.
  EXPECT_EQ(dialog_button_size(100, 84, std::nullopt, false).width, 128);
  EXPECT_EQ(dialog_button_size(20, 84, std::nullopt, false).width, 84);
  EXPECT_EQ(dialog_button_size(20, 0, std::nullopt, true).width, 48);
  EXPECT_EQ(dialog_button_size(20, std::nanf(""), std::nullopt, true).width, 48);
  EXPECT_EQ(dialog_button_size(20, 84, std::nullopt, true).height, 28);
  EXPECT_EQ(dialog_button_size(20, 84, std::nullopt, false).height, 30);
  // An explicit height replaces the default of 28 or 30.
  EXPECT_EQ(dialog_button_size(20, 84, 22.0f, false).height, 22);
}

TEST(WidgetKit, CheckerboardCellsAndShading) {
  const auto cells = checkerboard_dark_cells({0, 0, 10, 10}, 4);
  // ASSERT rather than EXPECT, because the indexing below would run past a shorter vector.
  ASSERT_EQ(cells.size(), 4u);
  // Dark cells are those whose column plus row is odd, listed row by row. Size 4 on a 10-point
  // side gives edges 0, 4, 8, 10, so the last column and row are 2 points wide.
  EXPECT_EQ(cells[0], (Rect{4, 0, 8, 4}));
  EXPECT_EQ(cells[2], (Rect{8, 4, 10, 8}));
  EXPECT_EQ(cells[3], (Rect{4, 8, 8, 10})); // the last row is clipped to 2 points
  EXPECT_TRUE(checkerboard_dark_cells({0, 0, 0, 10}, 4).empty());
  EXPECT_TRUE(checkerboard_dark_cells({0, 0, 10, 10}, std::nanf("")).empty());
  // Alpha is scaled along with the colour: 255 * 0.8 = 204.
  EXPECT_EQ(shade({100, 200, 255, 255}, 0.8f), (Rgba{80, 160, 204, 204}));
  EXPECT_EQ(paint_radius(2.5f), 3.0f);
  EXPECT_EQ(paint_radius(400), 255.0f);
  EXPECT_EQ(paint_radius(-3), 0.0f);
  EXPECT_EQ(im_color({0x19, 0x16, 0x2c, 0x2e}) >> 24, 0x2eu); // alpha kept, channels straightened
}

TEST(Slider, PowerCurveAndKnobPosition) {
  SliderOptions squared;
  squared.power = 2.0f;
  // The fraction is raised to the power before scaling: 0.5 squared is 0.25, hence 25 of 100. The
  // display function is the inverse, so 25 maps back to 0.5.
  EXPECT_FLOAT_EQ(slider_value_at(0.5f, {0, 100}, squared), 25.0f);
  EXPECT_FLOAT_EQ(slider_display_fraction(25, {0, 100}, squared), 0.5f);
  EXPECT_FLOAT_EQ(slider_value_at(1.5f, {0, 100}, {}), 100.0f);
  SliderOptions bad;
  bad.power = -1.0f;
  // A negative power falls back to the linear result, 50.
  EXPECT_FLOAT_EQ(slider_value_at(0.5f, {0, 100}, bad), 50.0f);
  // Minimum equal to maximum: above shows at the right end, below at the left, equal at the left.
  EXPECT_EQ(slider_display_fraction(6, {5, 5}, {}), 1.0f);
  EXPECT_EQ(slider_display_fraction(4, {5, 5}, {}), 0.0f);
  EXPECT_EQ(slider_display_fraction(5, {5, 5}, squared), 0.0f);
}

TEST(Slider, WheelNotchesCarryTheRemainder) {
  float remainder = 0;
  const std::vector<WheelEvent> smooth = {{0, 20, true, false}};
  // 20 points at 40 per notch is half a notch, so nothing is reported and 0.5 stays in the
  // remainder; the same event again completes one notch.
  EXPECT_EQ(wheel_notches(smooth, remainder, true, 10, 40), 0.0f);
  EXPECT_FLOAT_EQ(remainder, 0.5f);
  EXPECT_EQ(wheel_notches(smooth, remainder, true, 10, 40), 1.0f);
  EXPECT_EQ(wheel_notches({{0, 1, false, true}}, remainder, true, 10, 40), 10.0f);
  EXPECT_EQ(wheel_notches({{3, 0, false, false}}, remainder, true, 10, 40), 3.0f); // horizontal
  EXPECT_EQ(wheel_notches({{0, 1, false, false}}, remainder, false, 10, 40), 0.0f);
  EXPECT_EQ(wheel_notches({{0, 40, true, false}}, remainder, true, 10, -1), 1.0f); // 40 by default
}

TEST(Slider, DoubleClickAndDial) {
  const std::optional<LastClick> first = LastClick{10.0, 50, 5};
  EXPECT_TRUE(is_double_click(first, 10.4, 50, 5, 6));
  EXPECT_FALSE(is_double_click(first, 10.6, 50, 5, 6));
  EXPECT_FALSE(is_double_click(first, 10.1, 60, 5, 6));
  EXPECT_FALSE(is_double_click(std::nullopt, 10.1, 50, 5, 6));
  EXPECT_EQ(dial_angle(0, 0, 10, 0), 0.0f);
  EXPECT_EQ(dial_angle(0, 0, 0, -10), 90.0f); // up is +90 (screen y grows downwards)
  // The exact angle is about -179.94, yet the result must be exactly -180.
  EXPECT_EQ(dial_angle(0, 0, -10, 0.01f), -180.0f);
  // One unit from the centre is too close to give a direction.
  EXPECT_EQ(dial_angle(0, 0, 1, 0), std::nullopt);
  // On a -180..180 range the two ends are the same position, so 179 + 1 lands on -180 and stepping
  // back gives 179.
  EXPECT_EQ(dial_step(179, 1, {-180, 180}), -180.0f);
  EXPECT_EQ(dial_step(-180, -1, {-180, 180}), 179.0f);
  EXPECT_EQ(dial_step(359, 5, {0, 360}), 360.0f); // outside -180..180: no wrap, clamped
}

// Keeps the input order, so the indices expected from type_ahead can be read off the list passed
// in.
std::vector<std::u32string> lowered(std::initializer_list<const char *> labels) {
  std::vector<std::u32string> out;
  for (const char *l : labels)
    out.push_back(lowercase_label(l));
  return out;
}

TEST(Combo, TypeAheadCyclesRestartsAndTimesOut) {
  const auto labels = lowered({"Apple", "Banana", "Blue", "Cherry", "Black"});
  TypeAhead state;
  EXPECT_EQ(type_ahead(state, U"b", 0.0, labels, 0), 1u);
  EXPECT_EQ(type_ahead(state, U"b", 0.2, labels, 1), 2u);
  EXPECT_EQ(type_ahead(state, U"b", 0.4, labels, 2), 4u);
  // Repeating one letter moves to the next match after the current item and wraps: 1, 2, 4, then 1
  // again.
  EXPECT_EQ(type_ahead(state, U"b", 0.6, labels, 4), 1u);
  TypeAhead fresh;
  EXPECT_EQ(type_ahead(fresh, U"bl", 0.0, labels, 0), 2u);
  EXPECT_EQ(type_ahead(fresh, U"a", 0.5, labels, 2), 4u); // "bla" continues the search
  EXPECT_EQ(type_ahead(fresh, U"c", 2.0, labels, 4), 3u); // over a second later: a new search
  TypeAhead none;
  EXPECT_EQ(type_ahead(none, U"xyz", 0.0, labels, 0), std::nullopt);
  // When the longer text matches nothing, the search restarts from the newest character, so only
  // the last one remains.
  EXPECT_EQ(none.buffer, U"z");
  TypeAhead spaces;
  // The leading space and control character are dropped. The literal is split because c is a hex
  // digit, and "\x01ch" would be read as the escape \x01c followed by h.
  EXPECT_EQ(type_ahead(spaces,
                       U" \x01"
                       U"ch",
                       0.0, labels, std::nullopt),
            3u);
  EXPECT_EQ(spaces.buffer, U"ch");
}

TEST(Combo, WheelArrowsPreviewAndPressGuard) {
  // The result lists the selection after each notch, not just the final one. Notches past either
  // end repeat the end index, as the next two lines show.
  EXPECT_EQ(wheel_steps(3u, 2, 5), (std::vector<std::size_t>{2, 1}));
  EXPECT_EQ(wheel_steps(0u, 2, 5), (std::vector<std::size_t>{0, 0}));
  EXPECT_EQ(wheel_steps(3u, -5, 5), (std::vector<std::size_t>{4, 4, 4, 4, 4}));
  EXPECT_TRUE(wheel_steps(std::nullopt, 2, 5).empty());
  EXPECT_EQ(arrow_step(std::nullopt, false, true, 3), std::nullopt);
  // With no selection, stepping starts from index 0: down gives 1 and up gives nothing.
  EXPECT_EQ(arrow_step(std::nullopt, true, false, 3), 1u);
  EXPECT_EQ(arrow_step(2u, true, false, 3), std::nullopt);
  EXPECT_EQ(arrow_step(2u, false, true, 3), 1u);
  EXPECT_EQ(nearest_item({{0, 20}, {20, 40}, {40, 60}}, 70), 2u);
  EXPECT_EQ(nearest_item({{0, 20}, {30, 40}}, 25), 0u); // equal distance: the first wins
  PressGuard guard;
  const std::pair<float, float> press{5, 5};
  // The first call records the press position; later calls hold only while the pointer is still
  // exactly there.
  EXPECT_TRUE(guard.check(true, press));
  EXPECT_TRUE(guard.check(false, press));
  EXPECT_FALSE(guard.check(false, std::pair<float, float>{6, 5}));
  EXPECT_FALSE(guard.check(false, std::nullopt));
}

TEST(TextField, LayoutSelectionColourAndRightClick) {
  const TextFieldLayout small = text_field_layout(0, 0, 10);
  // A requested width of 10 is raised to 16, which leaves 4 points inside.
  EXPECT_EQ(small.frame.width(), 16.0f);
  EXPECT_EQ(small.inner.width(), 4.0f);
  EXPECT_EQ(small.inner.height(), 20.0f);
  EXPECT_EQ(text_selection_colour(palette_of(Theme::Pro)), (Rgba{96, 96, 96, 255}));
  EXPECT_EQ(text_selection_colour(palette_of(Theme::ProLight)), (Rgba{201, 201, 201, 255}));
  Palette odd = palette_of(Theme::Pro);
  // Only the id changes here, and the result switches to the light grey, so the choice follows
  // theme_id and not the palette's colours.
  odd.theme_id = 40;
  EXPECT_EQ(text_selection_colour(odd), (Rgba{201, 201, 201, 255}));
  EXPECT_EQ(text_selection_colour(palette_of(Theme::Studio)),
            palette_of(Theme::Studio).accent_fill);
  const CursorRange abc{0, 3};
  EXPECT_EQ(range_after_right_click(abc, true, {1, 1}), abc);
  // Both ends of the selection count as inside, so a click at 3 keeps 0..3 while one at 4 moves
  // the cursor.
  EXPECT_EQ(range_after_right_click(abc, true, {3, 3}), abc);
  EXPECT_EQ(range_after_right_click(abc, true, {4, 4}), (CursorRange{4, 4}));
  EXPECT_EQ(range_after_right_click(abc, false, {1, 1}), (CursorRange{1, 1}));
}

TEST(CreditsTables, HeadingClicksAndHeights) {
  CreditsViewState s;
  EXPECT_EQ(s.sort_key, CreditsSortKey::FirstCommit);
  EXPECT_TRUE(s.ascending);
  s.sort_key = CreditsSortKey::Name;
  s = click_heading(s, CreditsSortKey::Commits);
  EXPECT_EQ(s.sort_key, CreditsSortKey::Commits);
  // A newly chosen Commits column starts descending, although the previous order was ascending;
  // clicking it again flips the order.
  EXPECT_FALSE(s.ascending);
  s = click_heading(s, CreditsSortKey::Commits);
  EXPECT_TRUE(s.ascending);
  // Cleared first so that the ascending order expected next must come from choosing FirstCommit,
  // not from the old value.
  s.ascending = false;
  s = click_heading(s, CreditsSortKey::FirstCommit);
  EXPECT_TRUE(s.ascending);
  // An empty table still takes 22 points. Rows add 26 each until the cap: 100 rows would need 2600
  // but get 340 - 24 - 4 = 312.
  EXPECT_EQ(models_body_height(0, 4), 22.0f);
  EXPECT_EQ(models_body_height(3, 4), 3 * 26.0f);
  EXPECT_EQ(models_body_height(100, 4), 340 - 24 - 4.0f);
  EXPECT_EQ(contributors_body_height(4), 312.0f);
  Contributor c;
  c.login = "dev";
  c.merged_prs = 1200;
  c.lines_added = 5;
  c.lines_deleted = 7;
  c.first_commit = "2026-01-05T10:00:00Z";
  // Covers the thousands separator, the net change 5 - 7 = -2 written with a true minus sign
  // (U+2212), the timestamp cut to its date, and a dash for the end date that was never set.
  EXPECT_EQ(contributor_tooltip(c),
            "@dev: 1,200 PRs, 0 commits, +5 / \u22127 lines (\u0394 \u22122), +0 / "
            "\u22120 binary assets, 2026-01-05 \u2013 \u2014");
}

} // namespace
} // namespace ui
