// Dotted preference paths and the tables that classify them: reading and storing by path over a
// small tree, the map prefixes, choice lists, colour-valued keys, colour texts and the lenient
// merge that keeps what the acceptance test allows.

#include "prefs_cmds/preference_load.hpp"
#include "prefs_cmds/preference_paths.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
namespace prefs = engine::prefs;

// A tree with one example of each shape the path rules tell apart: plain sections, a list, a
// top-level number and two maps whose keys are command ids that contain dots themselves.
json small_preference_tree() {
  return json::parse(R"({
    "general": {"colorPicker": "sorvanta", "beepWhenDone": false},
    "performance": {"historyStates": 50, "levels": [1, 2]},
    "shortcuts": {"file.open": "Cmd+O"},
    "menus": {"colors": {"file.open": "red"}},
    "version": 1})");
}

// Below "shortcuts" and "menus.colors" the rest of the path is a single key, so
// "shortcuts.file.open" finds the entry "file.open" instead of descending into "file". Elsewhere
// each dot goes one level down. Reading is strict: an empty part, as in "general..colorPicker",
// finds nothing.
TEST(PreferencePaths, ReadingByPath) {
  const json tree = small_preference_tree();
  const std::pair<const char *, json> found[] = {
      {"", tree},
      {"shortcuts", tree["shortcuts"]},
      {"shortcuts.file.open", "Cmd+O"},
      {"menus.colors.file.open", "red"},
      {"performance.historyStates", 50},
  };
  for (const auto &[path, value] : found) {
    const json *at = prefs::json_at_path(tree, path);
    ASSERT_NE(at, nullptr) << path;
    EXPECT_EQ(*at, value) << path;
  }
  for (const char *path : {"general..colorPicker", "general.", "shortcuts.file.close",
                           "general.colorPicker.more", "nothing"})
    EXPECT_EQ(prefs::json_at_path(tree, path), nullptr) << path;
}

// Storing skips empty parts, unlike reading, so "general..colorPicker" is written to
// "general.colorPicker" and has to be read back from there. New keys are accepted inside the two
// maps but refused in ordinary sections. A list does not count as a section, so
// "performance.levels.first" is refused as well.
TEST(PreferencePaths, StoringByPathChangesNothingOnRefusal) {
  struct Case {
    const char *path;
    const char *error;     // null: stored
    const char *read_back; // where the value then reads
  };
  const Case cases[] = {
      {"general..colorPicker", nullptr, "general.colorPicker"},
      {"menus.colors.layer.new.layer", nullptr, "menus.colors.layer.new.layer"},
      {"shortcuts.layer.new.layer", nullptr, "shortcuts.layer.new.layer"},
      {"performance", nullptr, "performance"},
      {"general.noSuchKey", "unknown preference `general.noSuchKey`", nullptr},
      {"newSection", "unknown preference `newSection`", nullptr},
      {"...", "empty path", nullptr},
      {"performance.historyStates.deeper",
       "`performance.historyStates.deeper` is not inside a section", nullptr},
      {"performance.levels.first", "`performance.levels.first` is not inside a section", nullptr},
  };
  for (const Case &c : cases) {
    // Each row gets its own tree, since a stored row changes it: "performance" replaces a whole
    // section with a text.
    json tree = small_preference_tree();
    const auto stored = prefs::set_json_at_path(tree, c.path, "new");
    if (c.error == nullptr) {
      ASSERT_TRUE(stored) << c.path << ": " << stored.error();
      const json *at = prefs::json_at_path(tree, c.read_back);
      ASSERT_NE(at, nullptr) << c.path;
      EXPECT_EQ(*at, "new") << c.path;
    } else {
      // An unexpected success is turned into the text "stored", so that error() is read only when
      // there is an error and the failure message stays readable.
      EXPECT_EQ(stored ? std::string("stored") : stored.error(), c.error) << c.path;
      EXPECT_EQ(tree, small_preference_tree()) << c.path;
    }
  }
  // The place of a map can hold some other type. Storing below it must then fail and name the map,
  // not the full path.
  json not_a_map = small_preference_tree();
  not_a_map["menus"]["colors"] = 3;
  EXPECT_EQ(prefs::set_json_at_path(not_a_map, "menus.colors.file.open", "red").error(),
            "`menus.colors` is not a map");
}

// Choice lists are looked up by exact path, including case. A colour is recognised by the last
// part of the path, even without a section, so "gridColor" alone counts while the plural
// "gridColors" does not. Paths inside the shortcut and menu colour maps are excluded, because
// their last part belongs to a command id.
TEST(PreferencePaths, ChoiceAndColourClassification) {
  EXPECT_EQ(prefs::pref_allowed_values("interface.theme").size(), 14u);
  EXPECT_TRUE(prefs::pref_allowed_values("interface.Theme").empty());
  const std::pair<const char *, bool> colour_paths[] = {
      {"interface.canvasCustomColor", true},
      {"guidesGridAndSlices.gridColor", true},
      {"gridColor", true},
      {"menus.colors.gridColor", false},
      {"transparencyAndGamut.gridColors", false},
      {"shortcuts.gridColor", false},
      {"interface.theme", false},
  };
  for (const auto &[path, colour] : colour_paths)
    EXPECT_EQ(prefs::pref_is_color(path), colour) << path;
  EXPECT_FALSE(prefs::pref_allowed_values("performance.linuxDisplayServer").empty());
  EXPECT_TRUE(prefs::pref_key_marked("performance.linuxDisplayServer"));
  EXPECT_FALSE(prefs::pref_key_marked("performance.historyStates"));
}

// Outer spaces and leading # signs are dropped, even two of them, and exactly six hex digits of
// either case must remain. "  ##ff8000 " leaves ff, 80 and 00, which is 255, 128 and 0. The space
// in "# ff8000" comes after the sign, so it is not trimmed and the text is refused.
TEST(PreferencePaths, ColourTexts) {
  using Rgb = std::array<std::uint8_t, 3>;
  const std::pair<const char *, std::optional<Rgb>> cases[] = {
      {"  ##ff8000 ", Rgb{255, 128, 0}},
      {"#A0b1C2", Rgb{0xa0, 0xb1, 0xc2}},
      {"000000", Rgb{0, 0, 0}},
      {"#fff", std::nullopt},
      {"#ff80001", std::nullopt},
      {"#ff80g0", std::nullopt},
      {"", std::nullopt},
      {"# ff8000", std::nullopt},
  };
  for (const auto &[text, rgb] : cases)
    EXPECT_EQ(prefs::parse_hex_rgb(text), rgb) << text;
}

// One bad leaf must not cost its neighbours: the text for "beepWhenDone" is dropped and the old
// false stays, while the boolean beside it is merged.
TEST(PreferencePaths, LenientMergeKeepsWhatIsAccepted) {
  json root = json::parse(R"({"general": {"beepWhenDone": false, "zoomWithScrollWheel": false}})");
  // The check is given the whole tree, not the changed value, so a candidate is judged in its
  // place among the other settings.
  const prefs::TreeCheck booleans_only = [](const json &tree) {
    for (const auto &[key, value] : tree["general"].items())
      if (!value.is_boolean())
        return false;
    return true;
  };
  std::vector<std::string> parent;
  std::vector<engine::DroppedSetting> rejected;
  prefs::merge_json_leniently(
      root, parent,
      json::parse(R"({"general": {"beepWhenDone": "yes", "zoomWithScrollWheel": true}})"),
      booleans_only, {}, rejected);
  EXPECT_EQ(root, json::parse(R"({"general": {"beepWhenDone": false,
                                              "zoomWithScrollWheel": true}})"));
  ASSERT_EQ(rejected.size(), 1u);
  // The path is kept as separate parts, so a key that contains dots would stay one part.
  EXPECT_EQ(rejected[0].path, (std::vector<std::string>{"general", "beepWhenDone"}));
  EXPECT_EQ(rejected[0].value.json(), "yes");
  // The merge uses this vector to track where it is in the tree, and must leave it as it was
  // found.
  EXPECT_TRUE(parent.empty());
}

} // namespace
