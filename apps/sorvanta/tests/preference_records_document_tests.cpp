// The typed preferences record: its 35 members against the document's table, and a document
// read into it.

#include "preference_records_support.hpp"

#include "preferences/preferences_fields.hpp"

#include "settings/preferences.hpp"

namespace {

using namespace app;

// Checks the complete preferences record in both directions: the member list and defaults against
// the settings table, then documents parsed by load_preferences and read back through typed
// members. A failed load carries its message in error(), so the tests assert success before they
// dereference the result. Members that a document leaves out are expected to hold their defaults.
TEST(PreferencesRecord, MatchesTheDocumentTable) {
  prefs_testing::expect_matches_table<Preferences>(settings::preferences_type());
  EXPECT_EQ(canonical_record(default_preferences()), settings::default_preferences());
}

TEST(PreferencesRecord, DocumentReadsIntoTheTypedMembers) {
  const auto read = load_preferences(R"({
    "interface": {"systemTitleBar": true, "uiScale": "125"},
    "performance": {"gpuBackend": "gl", "renderingMode": null},
    "shortcuts": {"b": "Ctrl+B", "a": ""},
    "shortcutSet": "Mine",
    "userDictionary": ["z", "a", "z"],
    "selectedTool": {"id": 42},
    "dialogs": {"x": 1, "x": 2},
    "workspaceLocked": true
  })");
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_TRUE(read->interface.system_title_bar);
  // The string "125" is stored as enumerator value 7, and choice_name turns that value back into
  // the string.
  EXPECT_EQ(read->interface.ui_scale, UiScale{7});
  EXPECT_EQ(choice_name(read->interface.ui_scale), "125");
  EXPECT_EQ(read->performance.gpu_backend, GpuBackend::Gl);
  EXPECT_EQ(read->performance.rendering_mode, std::nullopt);
  ASSERT_EQ(read->shortcuts.size(), 2u);
  // The map is ordered by key, so "a" comes first although the document gives "b" first.
  EXPECT_EQ(read->shortcuts.begin()->first, "a");
  EXPECT_EQ(read->shortcut_set, "Mine");
  EXPECT_EQ(read->user_dictionary, (std::vector<std::string>{"z", "a", "z"}));
  EXPECT_EQ(read->selected_tool.json(), nlohmann::json({{"id", 42}}));
  // A repeated key in a map is accepted and the last value wins, here 2 over 1.
  EXPECT_EQ(read->dialogs.at("x").json(), 2);
  EXPECT_TRUE(read->workspace_locked);
  EXPECT_TRUE(read->panel_layout.json().is_null());
}

TEST(PreferencesRecord, ArrayFormFillsMembersByPosition) {
  nlohmann::json document = nlohmann::json::array();
  // Fills indexes 0 to 20, so that "Set" lands at index 21, the place of shortcutSet.
  for (int i = 0; i < 21; ++i)
    document.push_back(nlohmann::json::object());
  document.push_back("Set");
  const auto read = load_preferences(document.dump());
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->shortcut_set, "Set");
  EXPECT_FALSE(read->workspace_locked);
  EXPECT_EQ(canonical_record(*read).at("shortcutSet"), "Set");
}

} // namespace
