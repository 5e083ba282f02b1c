/*
 * Checks which engine commands are refused for automation because they would use file paths
 * outside the granted roots. The decision depends on the command's id and, for many commands, on
 * its parameters. A table drives the check itself, and two further tests cover the engine hook
 * built on the same rule and the test for preference paths.
 */
#include "automation/command_guard.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// One command with its parameters and whether the guard has to refuse it.
struct GuardCase {
  std::string id;
  nlohmann::json params;
  bool refused;
};

TEST(AutomationCommandGuard, Rules) {
  using nlohmann::json;
  // Some ids are refused whatever the parameters; others depend on them. Inline `data` makes a
  // `path` harmless for swatches.import, yet a null `path` alone is refused, while editContents
  // accepts an empty one. Preferences are judged by `path` or by the keys of `values`. A profile
  // that looks like a file, by extension in any case, slash or drive colon, is refused, and
  // "working" is allowed for the mode change but not for assignProfile.
  const std::vector<GuardCase> cases = {
      {"file.open", json::object(), true},
      {"file.new", json::object(), false},
      {"file.closeAll", json::object(), false},
      {"file.export.exportPreferences", json::object(), false},
      {"file.export.renderVideo", json::object(), true},
      {"layer.smartObjects.replaceContents", json::object(), true},
      {"layer.smartObjects.rasterize", json::object(), true},
      {"layer.smartObjects.saveContents", json::object(), false},
      {"layer.smartObjects.editContents", json::object(), false},
      {"layer.smartObjects.editContents", {{"path", ""}}, false},
      {"layer.smartObjects.editContents", {{"path", "a.psb"}}, true},
      {"swatches.import", {{"data", "x"}, {"path", "p"}}, false},
      {"swatches.import", {{"path", nullptr}}, true},
      {"swatches.import", json::object(), false},
      {"actions.save", {{"path", "a"}}, true},
      {"edit.keyboardShortcuts", {{"importKys", {{"path", "k"}}}}, true},
      {"edit.keyboardShortcuts", {{"importKys", "text of a file"}}, false},
      {"prefs.set", {{"path", "performance.historyStates"}}, false},
      {"prefs.set", {{"path", "plugIns.folder"}}, true},
      {"prefs.set", {{"path", "colorSettings.workingRgb"}}, true},
      {"prefs.set", {{"path", ""}}, true},
      {"prefs.set", {{"path", 3}}, false},
      {"prefs.set", {{"values", {{"general.x", 1}, {"historyLog.file", "f"}}}}, true},
      {"image.mode.cmyk", {{"profile", "coated-cmyk"}}, false},
      {"image.mode.cmyk", {{"profile", "working"}}, false},
      {"image.mode.cmyk", {{"profile", "my.ICC"}}, true},
      {"image.mode.cmyk", {{"profile", "a/b"}}, true},
      {"image.mode.cmyk", {{"profile", "C:x"}}, true},
      {"edit.assignProfile", {{"profile", "working"}}, true},
      {"edit.assignProfile", {{"profile", "srgb"}}, false},
      {"layer.exportAs", {{"path", ""}}, false},
      {"layer.exportAs", {{"path", "out.png"}}, true},
      {"filter.distort.displace", {{"mapPath", "m.psd"}}, true},
      {"view.proofSetup", {{"profile", "srgb"}}, true},
      {"file", json::object(), false},
      {"layer.new", json::array(), false},
  };
  for (const auto &c : cases) {
    const auto checked = automation::check_guarded_command(c.id, c.params);
    // The parameters are printed as well, because many rows share an id and differ only in them.
    EXPECT_EQ(!checked.has_value(), c.refused) << c.id << " " << c.params.dump();
    if (!checked) {
      EXPECT_EQ(checked.error().display(),
                "automation command `" + c.id +
                    "` uses ambient filesystem paths and is disabled; use capability-scoped "
                    "document methods");
    }
  }
}

TEST(AutomationCommandGuard, HookGivesTheSameTextAsAnEngineMessage) {
  // The hook has to return the engine's own error type, so the refusal is carried as a plain
  // message there.
  const auto refused = automation::guarded_command_hook("file.open", nlohmann::json::object());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, engine::EngineError::Kind::Message);
  EXPECT_TRUE(refused.error().display().starts_with("automation command `file.open`"));
  EXPECT_TRUE(automation::guarded_command_hook("layer.new", nlohmann::json::object()));
}

// The part before the first dot decides. It is empty for "", ".." and ".scratchDisks.x", which
// counts as a filesystem path. The comparison respects case, so "plugins" passes, and
// "general.plugIns" passes because its first part is "general".
TEST(AutomationCommandGuard, FilesystemPreferencePaths) {
  EXPECT_TRUE(automation::is_filesystem_pref_path(""));
  EXPECT_TRUE(automation::is_filesystem_pref_path(".."));
  EXPECT_TRUE(automation::is_filesystem_pref_path(".scratchDisks.x"));
  EXPECT_FALSE(automation::is_filesystem_pref_path("plugins"));
  EXPECT_FALSE(automation::is_filesystem_pref_path("general.plugIns"));
}

} // namespace
