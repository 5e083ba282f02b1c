// Saved shortcut sets, set names, effective shortcuts and the shortcuts entries share.

#include "shortcut_sets/bindable_entries.hpp"
#include "shortcut_sets/shortcut_sets.hpp"

#include "settings/preferences.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
namespace ss = engine::shortcut_sets;

json with_sets(std::size_t count) {
  json prefs = settings::default_preferences();
  for (std::size_t i = 0; i < count; ++i)
    prefs["shortcutSets"][fmt::format("set{:02}", i)] =
        json{{"shortcuts", json::object()}, {"alternateShortcuts", json::object()}};
  return prefs;
}

std::string set_failure(json &prefs, const json &params) {
  auto done = ss::apply_shortcut_set_params(prefs, params);
  return done ? std::string() : done.error();
}

TEST(ShortcutSetNames, AreCheckedInOrder) {
  const std::pair<std::string, const char *> cases[] = {
      {"  ", "a set needs a name"},
      {std::string(65, 'x'), "a set name is at most 64 characters"},
      {"a\tb", "a set name can't contain control characters"},
      {"SORVANTA defaults", "`Sorvanta Defaults` is the built-in set"},
  };
  for (const auto &[name, message] : cases)
    EXPECT_EQ(ss::validate_set_name(name), std::unexpected(std::string(message))) << name;
  EXPECT_EQ(ss::validate_set_name("  Mine "), std::string("Mine"));
  EXPECT_EQ(ss::validate_set_name(std::string(64, 'x')), std::string(64, 'x'));
  EXPECT_EQ(ss::validate_set_name("\u00e9\u00e9"), std::string("\u00e9\u00e9"));
}

TEST(ShortcutSets, SaveUseAndModifiedFollowTheOverrides) {
  json prefs = settings::default_preferences();
  prefs["shortcuts"]["file.new"] = "Cmd+Alt+N";
  EXPECT_TRUE(ss::shortcuts_modified(prefs));
  EXPECT_EQ(set_failure(prefs, json{{"saveSet", "Mine"}}), "");
  EXPECT_EQ(ss::shortcut_sets_info(prefs), json::parse(R"({"sets": ["Mine"], "activeSet":
      "Mine", "defaultsName": "Sorvanta Defaults", "modified": false})"));
  prefs["shortcuts"]["file.new"] = "F9";
  EXPECT_TRUE(ss::shortcuts_modified(prefs));
  ASSERT_TRUE(ss::use_shortcut_set(prefs, json{{"useSet", "Mine"}}));
  EXPECT_EQ(prefs["shortcuts"]["file.new"], "Cmd+Alt+N");
  EXPECT_FALSE(ss::shortcuts_modified(prefs));

  EXPECT_EQ(ss::use_shortcut_set(prefs, json{{"useSet", "mine"}}),
            std::unexpected(std::string("no shortcut set named `mine`")));
  ASSERT_TRUE(ss::use_shortcut_set(prefs, json{{"useSet", "sorvanta DEFAULTS"}}));
  EXPECT_EQ(prefs["shortcuts"], json::object());
  EXPECT_EQ(prefs["shortcutSet"], "");
  EXPECT_FALSE(ss::shortcuts_modified(prefs));
  EXPECT_EQ(ss::use_shortcut_set(prefs, json{{"useSet", 3}}),
            std::unexpected(std::string("`useSet` is a set name")));
}

TEST(ShortcutSets, SetParametersRefuseWithTheirMessages) {
  json full = with_sets(64);
  EXPECT_EQ(set_failure(full, json{{"saveSet", "new"}}), "at most 64 shortcut sets");
  EXPECT_EQ(set_failure(full, json{{"saveSet", "set03"}}), "");
  EXPECT_EQ(set_failure(full, json{{"sets", with_sets(65)["shortcutSets"]}}),
            "at most 64 shortcut sets");
  EXPECT_EQ(set_failure(full, json{{"sets", with_sets(64)["shortcutSets"]}}), "");

  json prefs = with_sets(2);
  EXPECT_EQ(set_failure(prefs, json{{"sets", json::parse(R"({"A": {"shortcuts":
      {"edit.cut": "Cmd+"}}})")}}),
            "set `A`: `Cmd+` for `edit.cut` is not a valid shortcut (e.g. Cmd+Shift+N, F7)");
  EXPECT_EQ(set_failure(prefs, json{{"sets", json::parse(R"({"A": {"alternateShortcuts":
      {"edit.cut": ["Cmd+"]}}})")}}),
            "set `A`: `edit.cut`: `Cmd+` is not a valid shortcut (e.g. Cmd+Shift+N, F7)");
  EXPECT_EQ(set_failure(prefs, json{{"sets", json::parse(R"({"A": 5})")}}),
            "set `A`: invalid type: integer `5`, expected struct ShortcutSet");
  EXPECT_EQ(set_failure(prefs, json{{"sets", 5}}),
            "`sets` maps set names to {shortcuts, alternateShortcuts}");
  EXPECT_EQ(prefs["shortcutSets"].size(), 2u) << "a refused replacement keeps the sets";
  EXPECT_EQ(set_failure(prefs, json{{"deleteSet", "Sorvanta Defaults"}}),
            "no shortcut set named `Sorvanta Defaults`");
  EXPECT_EQ(set_failure(prefs, json{{"activeSet", "set01"}}), "");
  prefs["shortcuts"]["edit.cut"] = "F1";
  EXPECT_EQ(set_failure(prefs, json{{"activeSet", "set01"}}), "");
  EXPECT_EQ(prefs["shortcuts"]["edit.cut"], "F1") << "marking a set active does not apply it";
  EXPECT_EQ(set_failure(prefs, json{{"deleteSet", " set01 "}}), "");
  EXPECT_EQ(prefs["shortcutSet"], "");
  EXPECT_EQ(set_failure(prefs, json{{"sets", json::parse(R"({" A ": {"shortcuts":
      {"edit.cut": ""}}})")}}),
            "");
  EXPECT_TRUE(prefs["shortcutSets"].contains("A"));
}

TEST(EffectiveShortcuts, PrimaryAndAlternatesFromOverridesAndBuiltIns) {
  json prefs = settings::default_preferences();
  using List = std::vector<std::string>;
  EXPECT_EQ(ss::effective_alternates(prefs, "edit.cut", std::nullopt), List{"F2"});
  EXPECT_EQ(ss::effective_alternates(prefs, "edit.cut", std::string("f2")), List{});
  prefs["alternateShortcuts"]["edit.cut"] = json::array();
  EXPECT_EQ(ss::effective_alternates(prefs, "edit.cut", std::nullopt), List{});
  prefs["alternateShortcuts"]["edit.cut"] = json::array({"F2", "f2"});
  EXPECT_EQ(ss::effective_alternates(prefs, "edit.cut", std::nullopt), List{"F2"});

  const ss::BindableEntry *zoom = ss::find_bindable_entry("view.zoomIn");
  ASSERT_NE(zoom, nullptr);
  EXPECT_EQ(zoom->kind, ss::EntryKind::WindowCommand);
  const auto entry = ss::shortcut_entry(prefs, *zoom);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->shortcuts, (List{"Cmd+=", "Cmd++"}));
  EXPECT_EQ(entry->group, "View");

  const ss::BindableEntry *hold = ss::find_bindable_entry("tools.temporary.hand");
  ASSERT_NE(hold, nullptr);
  EXPECT_EQ(ss::shortcut_entry(prefs, *hold)->group, "Tools");
  EXPECT_FALSE(ss::shortcut_entry(prefs, *hold)->tool);
  EXPECT_FALSE(ss::is_tool_id("tools.temporary.hand"));
  EXPECT_TRUE(ss::is_tool_id("tools.select.hand"));
  const ss::BindableEntry *panels = ss::find_bindable_entry("window.togglePanels");
  ASSERT_NE(panels, nullptr);
  EXPECT_EQ(ss::shortcut_entry(prefs, *panels)->group, "Other");
  prefs["shortcuts"]["window.togglePanels"] = "";
  EXPECT_FALSE(ss::shortcut_entry(prefs, *panels));
}

struct ConflictCase {
  const char *name;
  std::vector<std::pair<std::string, std::string>> bindings;
  const char *conflicts;
};

TEST(ShortcutConflicts, GroupIdsByCanonicalTextLeavingToolsAlone) {
  const ConflictCase cases[] = {
      {"none", {{"file.new", "Cmd+N"}, {"file.open", "Cmd+O"}}, "[]"},
      {"spellings",
       {{"file.new", "cmd+n"}, {"file.open", "Command+N"}, {"edit.cut", "Cmd+X"}},
       R"([{"commands": ["file.new", "file.open"], "shortcut": "Cmd+N"}])"},
      {"ordered by text",
       {{"b", "F2"}, {"a", "F1"}, {"c", "f2"}, {"d", "F1"}},
       R"([{"commands": ["a", "d"], "shortcut": "F1"}, {"commands": ["b", "c"], "shortcut": "F2"}])"},
      {"tools only", {{"tools.select.pen", "P"}, {"tools.select.freeformPen", "P"}}, "[]"},
      {"tool and temporary tool",
       {{"tools.select.hand", "Space"}, {"tools.temporary.hand", "Space"}},
       R"([{"commands": ["tools.select.hand", "tools.temporary.hand"], "shortcut": "Space"}])"},
      {"unparsable texts dropped", {{"a", "Cmd+"}, {"b", "Cmd+"}}, "[]"},
  };
  for (const ConflictCase &c : cases)
    EXPECT_EQ(ss::conflicts_to_json(ss::find_shortcut_conflicts(c.bindings)),
              json::parse(c.conflicts))
        << c.name;
}

TEST(ShortcutConflicts, TheDefaultBindingsShareOnlyToolKeys) {
  json prefs = settings::default_preferences();
  const json conflicts =
      ss::conflicts_to_json(ss::find_shortcut_conflicts(ss::effective_bindings(prefs)));
  for (const json &conflict : conflicts)
    ADD_FAILURE() << "default conflict: " << conflict.dump();
  prefs["shortcuts"]["file.new"] = "Cmd+O";
  const json overridden =
      ss::conflicts_to_json(ss::find_shortcut_conflicts(ss::effective_bindings(prefs)));
  ASSERT_EQ(overridden.size(), 1u);
  EXPECT_EQ(overridden[0]["shortcut"], "Cmd+O");
}

} // namespace
