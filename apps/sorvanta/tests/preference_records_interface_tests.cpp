// The typed interface record and its readers.

#include "preference_records_support.hpp"

#include "preferences/interface_fields.hpp"
#include "preferences/interface_readers.hpp"

#include "settings/preferences.hpp"

namespace {

using namespace app;
using prefs_testing::read_text;

// Checks the interface record against its settings table and runs the readers for the record, its
// list of favourite themes and its single choices. Theme names are spread over three types: Theme
// for the general choice and the favourites, and the narrower DarkTheme and LightTheme, so a name
// that one reader takes may be refused by another. Absent fields keep their defaults throughout.
TEST(InterfaceRecords, MatchTheirTable) {
  const settings::Type &type = *settings::section_type("interface");
  prefs_testing::expect_matches_table<Interface>(type);

  using prefs_testing::expect_choice_names;
  expect_choice_names<Theme>(type, "theme");
  // Theme is checked a second time because this field is a list; the helper compares the names of
  // the list's element type.
  expect_choice_names<Theme>(type, "favoriteThemes");
  expect_choice_names<AppearanceMode>(type, "appearanceMode");
  expect_choice_names<DarkTheme>(type, "darkTheme");
  expect_choice_names<LightTheme>(type, "lightTheme");
  expect_choice_names<CanvasColor>(type, "canvasColor");
  expect_choice_names<CanvasBorder>(type, "canvasBorder");
  expect_choice_names<UiScale>(type, "uiScale");
  expect_choice_names<UiFontSize>(type, "uiFontSize");
}

TEST(InterfaceRecords, ReaderGivesTypedValues) {
  const auto read = read_text(read_interface, R"({"Theme": "pro", "appearanceMode": {"light": null},
      "uiScale": "125", "canvasBorder": "none", "uiFontSize": "large", "canvasCustomColor": "",
      "language": "ja", "lightTheme": "classic", "notificationDurationSeconds": 4294967295})");
  ASSERT_TRUE(read);
  // The text says "Theme" with a capital, which is not the key "theme", so "pro" is ignored and
  // the default stays.
  EXPECT_EQ(read->theme, Theme::ProMedium);
  EXPECT_EQ(read->appearance_mode, AppearanceMode::Light);
  EXPECT_EQ(read->ui_scale, UiScale::Percent125);
  EXPECT_EQ(read->canvas_border, CanvasBorder::None);
  EXPECT_EQ(read->ui_font_size, UiFontSize::Large);
  // An empty custom colour is accepted and kept as an empty string.
  EXPECT_EQ(read->canvas_custom_color, "");
  EXPECT_EQ(read->language, "ja");
  EXPECT_EQ(read->light_theme, LightTheme::Classic);
  // Setting lightTheme leaves darkTheme at its own default; the two are separate fields.
  EXPECT_EQ(read->dark_theme, DarkTheme::ProMedium);
  EXPECT_EQ(read->notification_duration_seconds, 4294967295u);
  EXPECT_TRUE(read->show_tooltips);
}

TEST(InterfaceRecords, ArrayFormFillsTheLeadingFields) {
  // The elements go to theme and then appearanceMode, by position. An expected record built from
  // defaults shows that no later field was disturbed.
  const auto read = read_text(read_interface, R"(["studio", "light"])");
  ASSERT_TRUE(read);
  Interface expected;
  expected.theme = Theme::Studio;
  expected.appearance_mode = AppearanceMode::Light;
  EXPECT_EQ(encode_value(*read), encode_value(expected));
  // An empty array is a valid record with nothing set, equal to a default-constructed one.
  EXPECT_EQ(encode_value(read_text(read_interface, "[]").value()), encode_value(Interface{}));
}

TEST(InterfaceRecords, FavoriteThemesKeepOrderAndRepeats) {
  // The list is a sequence and not a set, so the second "softDark" stays in third place.
  const auto read = read_text(read_favorite_themes, R"(["softDark", "classic", "softDark"])");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (std::vector<Theme>{Theme::SoftDark, Theme::Classic, Theme::SoftDark}));
  EXPECT_TRUE(read_text(read_favorite_themes, "[]").value().empty());
  EXPECT_FALSE(read_text(read_favorite_themes, "null"));
  // "auto" is an appearance mode and not a theme, and one bad element fails the whole list.
  EXPECT_FALSE(read_text(read_favorite_themes, R"(["auto"])"));

  // List elements may use the bare name or the object form with null, even side by side.
  const auto in_record =
      read_text(read_interface, R"({"favoriteThemes": ["softLight", {"pro": null}]})");
  ASSERT_TRUE(in_record);
  EXPECT_EQ(in_record->favorite_themes, (std::vector<Theme>{Theme::SoftLight, Theme::Pro}));
}

TEST(InterfaceRecords, ChoiceReaders) {
  EXPECT_EQ(read_text(read_theme, R"("proLight")").value(), Theme::ProLight);
  EXPECT_EQ(read_text(read_theme, R"("softLight")").value(), Theme::SoftLight);
  EXPECT_EQ(read_text(read_dark_theme, R"("softDark")").value(), DarkTheme::SoftDark);
  EXPECT_EQ(read_text(read_light_theme, R"({"adwaita": null})").value(), LightTheme::Adwaita);
  EXPECT_EQ(read_text(read_appearance_mode, R"("auto")").value(), AppearanceMode::Auto);
  EXPECT_EQ(read_text(read_canvas_color, R"("custom")").value(), CanvasColor::Custom);
  EXPECT_EQ(read_text(read_canvas_border, R"("line")").value(), CanvasBorder::Line);
  // Scales are named by strings of digits, so the JSON text carries quotes around the number.
  EXPECT_EQ(read_text(read_ui_scale, R"("75")").value(), UiScale::Percent75);
  EXPECT_EQ(read_text(read_ui_scale, R"("300")").value(), UiScale::Percent300);
  EXPECT_EQ(read_text(read_ui_font_size, R"("tiny")").value(), UiFontSize::Tiny);
  EXPECT_FALSE(read_text(read_canvas_color, R"("gray")"));

  // The dark and light readers hold only their own seven names each.
  EXPECT_FALSE(read_text(read_dark_theme, R"("proLight")"));
  // "pro" is a valid Theme, but not one of the light ones.
  EXPECT_FALSE(read_text(read_light_theme, R"("pro")"));
}

} // namespace
