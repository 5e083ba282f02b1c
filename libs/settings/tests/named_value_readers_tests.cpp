// The named readers of values held inside other records: each reads what the holding record
// reads under its key, with the same refusals, and the theme names follow the theme list.

#include "settings/brush_settings.hpp"
#include "settings/named_value_readers.hpp"
#include "settings/preferences.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using namespace settings;

// Values that otherwise sit inside a larger settings record are read on their own here, and
// several results are compared with what the whole record's reader gives for the same input, so
// that the two paths stay in step. Reads return either the normalised JSON or an error with a
// text. The first test drives five readers through one table of function pointers; the rest cover
// theme names by index, brush tips and patterns, shortcut sets, meshes and preferences given as
// arrays.
TEST(NamedValueReaders, NameSetsReadTheirNames) {
  struct Case {
    NamedResult (*read)(const json &);
    json good;
    json bad;
    const char *refusal;
  };
  const Case cases[] = {
      {parse_flame_shape, json{{"toCenter", nullptr}}, "Oval",
       "unknown variant `Oval`, expected one of `parallel`, `toCenter`, `spread`, `oval`, "
       "`pointed`"},
      {parse_type_units, "mm", "MM",
       "unknown variant `MM`, expected one of `points`, `pixels`, "
       "`mm`"},
      {parse_point_size, "traditional", 8, "invalid type: integer `8`, expected"},
      {parse_quick_export_location, "sameFolder", "here",
       "unknown variant `here`, expected `ask` or `sameFolder`"},
      {deserialize_paint_sampling, "backgroundSwatch", "always",
       "unknown variant `always`, expected one of `continuous`, `once`, `backgroundSwatch`"},
  };
  for (const Case &c : cases) {
    const auto good = c.read(c.good);
    ASSERT_TRUE(good) << c.good << ": " << good.error().text;
    // A choice may be written as a string or as an object whose one key maps to null, so
    // {"toCenter": null} must read as "toCenter".
    EXPECT_EQ(*good, c.good.is_object() ? json(c.good.begin().key()) : c.good);
    const auto bad = c.read(c.bad);
    ASSERT_FALSE(bad) << c.bad;
    // rfind with position 0 tests for a prefix, which lets the point size case stop at "expected"
    // and leave out the rest.
    EXPECT_EQ(bad.error().text.rfind(c.refusal, 0), 0u) << bad.error().text;
  }
  const json units = *deserialize_preferences_ref(
      json{{"unitsAndRulers", {{"typeUnits", "pixels"}, {"pointSize", "traditional"}}}});
  EXPECT_EQ(*parse_type_units("pixels"), units["unitsAndRulers"]["typeUnits"]);
  EXPECT_EQ(*parse_point_size("traditional"), units["unitsAndRulers"]["pointSize"]);
}

TEST(NamedValueReaders, ThemeNamesInTheirOrder) {
  EXPECT_EQ(theme_name(0), "pro");
  EXPECT_EQ(theme_name(7), "solarizedDark");
  EXPECT_EQ(theme_name(13), "softLight");
  // Index 13 is the last theme; 14 lies past the end and gives proMedium, not a wrap to pro or a
  // failure.
  EXPECT_EQ(theme_name(14), "proMedium");
  json interface = default_preferences()["interface"];
  interface["theme"] = theme_name(9);
  EXPECT_EQ((*deserialize_preferences_ref(json{{"interface", interface}}))["interface"]["theme"],
            "adwaitaDark");
}

TEST(NamedValueReaders, BrushTipsAndPatterns) {
  const json tile = json::parse(R"({"width": 1, "height": 1, "data": [1]})");
  // No payload and a null payload are the same for round, while sampled needs its tile.
  EXPECT_EQ(*deserialize_brush_tip_ref("round", std::nullopt), "round");
  EXPECT_EQ(*deserialize_brush_tip_ref("round", json(nullptr)), "round");
  EXPECT_EQ(*deserialize_brush_tip_ref("sampled", tile),
            (*deserialize_brush_settings(json{{"tip", {{"sampled", tile}}}}))["tip"]);
  EXPECT_FALSE(deserialize_brush_tip_ref("sampled", std::nullopt));
  EXPECT_THAT(deserialize_brush_tip_ref("square", std::nullopt),
              HasErrorText("unknown variant `square`, expected one of `round`, `sampled`, "
                           "`stored`"));
  EXPECT_EQ(*deserialize_brush_pattern(
                json::parse(R"({"procedural": {"style": "dots", "size": 64, "seed": 7}})")),
            json::parse(R"({"procedural": {"style": "dots", "size": 64, "seed": 7}})"));
  // A procedural pattern without its seed is refused, not filled with a default.
  EXPECT_THAT(
      deserialize_brush_pattern(json::parse(R"({"procedural": {"style": "dots", "size": 64}})")),
      HasErrorText("missing field `seed`"));
  // The tile was given its data as an array of numbers; the read value holds it as a string.
  EXPECT_EQ((*deserialize_brush_pattern(json{{"tile", tile}}))["tile"]["data"], "//8=");
}

TEST(NamedValueReaders, ShortcutSetFormsAndRefusals) {
  const std::pair<const char *, const char *> reads[] = {
      {"{}", R"({"shortcuts": {}, "alternateShortcuts": {}})"},
      {"[]", R"({"shortcuts": {}, "alternateShortcuts": {}})"},
      {R"({"shortcuts": {"edit.copy": "Cmd+C"}, "name": "Mine"})",
       R"({"shortcuts": {"edit.copy": "Cmd+C"}, "alternateShortcuts": {}})"},
      {R"({"alternateShortcuts": {"edit.copy": []}})",
       R"({"shortcuts": {}, "alternateShortcuts": {"edit.copy": []}})"},
  };
  // The result is compared with a bare value, so a refusal counts as unequal and fails too.
  for (const auto &[input, expected] : reads)
    EXPECT_EQ(deserialize_shortcut_set(json::parse(input)), json::parse(expected)) << input;
  const auto two = deserialize_shortcut_set(
      json::parse(R"({"shortcuts": {"edit.paste": "Cmd+V", "edit.copy": "Cmd+C"}})"));
  ASSERT_TRUE(two);
  // Comparing the dumped text pins the key order, which comparing objects would not: edit.paste
  // goes in first and comes out second.
  EXPECT_EQ(two->dump(), R"({"alternateShortcuts":{},"shortcuts":{"edit.copy":"Cmd+C",)"
                         R"("edit.paste":"Cmd+V"}})");

  // The set has two fields, so an array of three elements is too long; null is refused though a
  // missing field is fine.
  const std::pair<const char *, const char *> refusals[] = {
      {R"({"shortcuts": {"edit.copy": null}})", "invalid type: null, expected a string"},
      {R"({"shortcuts": null})", "invalid type: null, expected a map"},
      {R"({"alternateShortcuts": {"edit.copy": "F3"}})",
       "invalid type: string \"F3\", expected a sequence"},
      {"[{}, {}, {}]", "invalid length 3, expected fewer elements in array"},
      {R"("Cmd+C")", "invalid type: string \"Cmd+C\", expected struct ShortcutSet"},
  };
  for (const auto &[input, error] : refusals)
    EXPECT_THAT(deserialize_shortcut_set(json::parse(input)), HasErrorText(error)) << input;
}

TEST(NamedValueReaders, MeshShortcutSetAndPositionalPreferences) {
  const auto mesh = deserialize_bezier_mesh(json::parse(R"([[0, 1], [0, 1], [[0, 0]]])"));
  ASSERT_TRUE(mesh) << mesh.error().text;
  EXPECT_EQ((*mesh)["points"], json::parse("[[0.0, 0.0]]"));
  EXPECT_THAT(deserialize_bezier_mesh(json::parse(R"({"us": [0, 1], "vs": [0, 1]})")),
              HasErrorText("missing field `points`"));

  const json set = json::parse(R"({"shortcuts": {"file.new": "Cmd+N"}})");
  // The set read alone must equal the same set read as a named entry of the preferences.
  EXPECT_EQ(*deserialize_shortcut_set(set),
            (*deserialize_preferences_ref(
                json{{"shortcutSets", {{"Mine", set}}}}))["shortcutSets"]["Mine"]);
  EXPECT_THAT(deserialize_shortcut_set(json::parse(R"({"shortcuts": {"file.new": 1}})")),
              HasErrorText("invalid type: integer `1`, expected a string"));

  EXPECT_EQ(*deserialize_preferences_seq(json::array()), default_preferences());
  // Arrays fill fields by position at both levels: the first element of the outer array is
  // general, and its first element is colorPicker.
  const json general = json::parse(R"(["system"])");
  EXPECT_EQ((*deserialize_preferences_seq(json::array({general})))["general"]["colorPicker"],
            "system");
  EXPECT_THAT(deserialize_preferences_seq(json::object()),
              HasErrorText("invalid type: map, expected struct Preferences"));
}

} // namespace
