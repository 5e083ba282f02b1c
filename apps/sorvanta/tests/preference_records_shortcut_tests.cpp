// The typed shortcut maps and sets, menu and toolbar customisation, script events and value maps
// and their readers.

#include "preference_records_support.hpp"

#include "preferences/shortcut_fields.hpp"
#include "preferences/shortcut_readers.hpp"

#include "settings/preferences.hpp"

namespace {

using namespace app;
using prefs_testing::read_text;

// Checks the records for shortcuts, menus, toolbar and script events, which are mostly maps and
// lists and not single choices. This helper finds the table type of a top-level preferences member
// by its key, and the first test compares the typed records with those tables. The later tests run
// the readers on JSON texts and fix two rules: maps sort their keys and let a repeated key replace
// the earlier entry, while lists keep order and repeats.
const settings::Type &shortcut_member_type(std::string_view key) {
  return member_type(settings::preferences_type(), key);
}

TEST(ShortcutRecords, MatchTheirTables) {
  const settings::Type &events = shortcut_member_type("scriptEvents");
  // shortcutSets maps names to sets, so element is the type of one set. The bindings list below is
  // unwrapped the same way.
  prefs_testing::expect_matches_table<ShortcutSet>(*shortcut_member_type("shortcutSets").element);
  prefs_testing::expect_matches_table<MenuCustomization>(shortcut_member_type("menus"));
  prefs_testing::expect_matches_table<ToolbarCustomization>(shortcut_member_type("toolbar"));
  prefs_testing::expect_matches_table<ScriptEvents>(events);
  prefs_testing::expect_matches_table<ScriptBinding>(*member_type(events, "bindings").element);
}

TEST(ShortcutRecords, MapsHoldKeysInByteOrderAndTheLastRepeat) {
  // The second "file.print" replaces "Cmd+P" with an empty string, which stays as an entry.
  // "File.print" is a different key and sorts first, since capital F has a lower byte value than
  // small f.
  const auto shortcuts = read_text(read_shortcut_map, R"({"view.proofColors": "Cmd+Y",
      "file.print": "Cmd+P", "file.print": "", "File.print": "F1"})");
  ASSERT_TRUE(shortcuts);
  EXPECT_EQ(*shortcuts,
            (ShortcutMap{{"File.print", "F1"}, {"file.print", ""}, {"view.proofColors", "Cmd+Y"}}));
  EXPECT_EQ(std::prev(shortcuts->end())->first, "view.proofColors");

  // "file.open" moves ahead of "file.print" by key order, but the list inside an entry keeps its
  // repeated "F3", and an empty list still counts as an entry.
  const auto alternates =
      read_text(read_alternate_shortcut_map, R"({"file.print": ["F3", "F3"], "file.open": []})");
  ASSERT_TRUE(alternates);
  EXPECT_EQ(*alternates, (AlternateShortcutMap{{"file.open", {}}, {"file.print", {"F3", "F3"}}}));

  // Values are raw JSON, so the second "a" may differ in kind from the first, and a null value
  // remains an entry. That leaves two keys.
  const auto values = read_text(read_value_map, R"({"a": 1, "b": null, "a": [true, {"x": 2.5}]})");
  ASSERT_TRUE(values);
  ASSERT_EQ(values->size(), 2u);
  EXPECT_EQ(values->at("a").json(), nlohmann::json::parse(R"([true, {"x": 2.5}])"));
  EXPECT_TRUE(values->at("b").json().is_null());
  EXPECT_FALSE(read_text(read_value_map, "[]"));
}

TEST(ShortcutRecords, SetsAreReplacedWhole) {
  // A repeated set name replaces the earlier set entirely and does not merge with it: "Mine" ends
  // with only "b", and the alternates of the first one are gone. The array form puts shortcuts
  // first. "Other" holds just an unknown key and reads as an empty set.
  const auto sets =
      read_text(read_shortcut_set_map,
                R"({"Mine": {"shortcuts": {"a": "F1"}, "alternateShortcuts": {"a": ["F2"]}},
                                  "Mine": [{"b": "F3"}], "Empty": [], "Other": {"name": "x"}})");
  ASSERT_TRUE(sets);
  ASSERT_EQ(sets->size(), 3u);
  EXPECT_EQ(sets->at("Mine").shortcuts, (ShortcutMap{{"b", "F3"}}));
  EXPECT_TRUE(sets->at("Mine").alternate_shortcuts.empty());
  EXPECT_TRUE(sets->at("Empty").shortcuts.empty());
  EXPECT_TRUE(sets->at("Other").shortcuts.empty());

  const auto set = read_text(read_shortcut_set, R"({"alternateShortcuts": {"z": ["A", "B"]}})");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->alternate_shortcuts.at("z"), (std::vector<std::string>{"A", "B"}));
}

TEST(ShortcutRecords, MenusAndToolbar) {
  // The outer array is the record by position and the inner one is its first field, hidden.
  const auto menus = read_text(read_menu_customization, R"([["file.print", "file.print"]])");
  ASSERT_TRUE(menus);
  EXPECT_EQ(menus->hidden, (std::vector<std::string>{"file.print", "file.print"}));
  EXPECT_TRUE(menus->colors.empty());
  const auto colored =
      read_text(read_menu_customization, R"({"colors": {"file.print": "red", "edit.cut": "x"}})");
  ASSERT_TRUE(colored);
  // Colours are a sorted map, so "edit.cut" comes first although it was written second.
  EXPECT_EQ(colored->colors.begin()->first, "edit.cut");
  EXPECT_EQ(colored->colors.at("file.print"), "red");

  const auto toolbar = read_text(read_toolbar_customization, R"([["marquee"], ["move", "lasso"]])");
  ASSERT_TRUE(toolbar);
  EXPECT_EQ(toolbar->hidden, (std::vector<std::string>{"marquee"}));
  EXPECT_EQ(toolbar->order, (std::vector<std::string>{"move", "lasso"}));
  // The first position needs a list, so a bare string there is refused.
  EXPECT_FALSE(read_text(read_toolbar_customization, R"(["marquee"])"));
}

TEST(ShortcutRecords, ScriptBindingsKeepOrderAndOptionalValues) {
  // Four bindings mix object and array form. For script and steps, null means absent, as does
  // leaving the key out; other JSON given for steps is held unread.
  const auto events = read_text(read_script_events, R"({"enabled": true, "bindings": [
      {"event": "openDocument", "script": null, "steps": null},
      ["saveDocument", null, [], "Log"],
      {"event": "print", "script": "/s.js", "steps": 5, "name": "Log"},
      {}]})");
  ASSERT_TRUE(events);
  EXPECT_TRUE(events->enabled);
  // Must stop the test on a wrong count, because the next statement indexes elements 0 to 3.
  ASSERT_EQ(events->bindings.size(), 4u);
  const auto &[open, save, print, empty] =
      std::tie(events->bindings[0], events->bindings[1], events->bindings[2], events->bindings[3]);
  EXPECT_EQ(open.event, "openDocument");
  EXPECT_FALSE(open.script);
  EXPECT_FALSE(open.steps);
  EXPECT_EQ(save.event, "saveDocument");
  EXPECT_FALSE(save.script);
  // An empty array is a value, so steps is present here, unlike the null in the first binding.
  ASSERT_TRUE(save.steps);
  EXPECT_EQ(save.steps->json(), nlohmann::json::array());
  EXPECT_EQ(save.name, "Log");
  EXPECT_EQ(print.script, "/s.js");
  ASSERT_TRUE(print.steps);
  EXPECT_EQ(print.steps->json(), 5);
  // Two bindings may share the name "Log".
  EXPECT_EQ(print.name, "Log");
  EXPECT_EQ(empty.event, "");
  EXPECT_FALSE(empty.steps);

  const auto binding = read_text(read_script_binding, R"(["print"])");
  ASSERT_TRUE(binding);
  EXPECT_EQ(binding->event, "print");
  EXPECT_FALSE(binding->script);
  EXPECT_EQ(binding->name, "");
  // A script is a string or null; a number is refused.
  EXPECT_FALSE(read_text(read_script_binding, R"({"script": 5})"));

  EXPECT_EQ(read_text(read_script_binding_list, "[{}, {}]")->size(), 2u);
  EXPECT_FALSE(read_text(read_script_binding_list, "{}"));
  EXPECT_FALSE(read_text(read_script_events, R"({"bindings": {}})"));
}

} // namespace
