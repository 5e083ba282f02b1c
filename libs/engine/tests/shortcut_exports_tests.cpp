// The shortcut exports: the summary page, the `.kys` text, the all-or-nothing file group
// writer, and "exportKys" and "summarize" of Keyboard Shortcuts.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include "prefs_cmds/export_files.hpp"
#include "prefs_cmds/shortcut_exports.hpp"

#include "settings/kys_file.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
namespace fs = std::filesystem;
namespace p = engine::prefs;

struct ExportFolder {
  fs::path root;
  ExportFolder() {
    std::string name = (fs::temp_directory_path() / "sorvanta-exports-XXXXXX").string();
    root = ::mkdtemp(name.data());
  }
  ~ExportFolder() { fs::remove_all(root); }
  std::string at(const char *name) const { return (root / name).string(); }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(root), {}));
  }
};

std::string file_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ShortcutSummary, WritesGroupsWithShortcutsAndEscapes) {
  const std::vector<p::SummaryGroup> groups = {
      {"File", {{"Save As…", {"Cmd+Shift+S", "F12"}}, {"Close", {}}}},
      {"Empty", {{"Nothing", {}}}},
      {"Window", {{"Next <Doc>", {"Ctrl+Tab", "Cmd+Ctrl+K", "Cmd++", "Cmd+"}}}},
  };
  const std::string page = p::shortcuts_summary_html("A & <B>", groups, false);
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>A "
                               "&amp; &lt;B&gt;</title>\n<style>"));
  EXPECT_NE(page.find("<h1>A &amp; &lt;B&gt;</h1>\n<h2>File</h2>\n<table><tr><th>Command</th>"
                      "<th>Shortcut</th></tr>\n<tr><td>Save As…</td><td>Ctrl+Shift+S, F12</td>"
                      "</tr>\n</table>\n<h2>Window</h2>"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("Empty"), std::string::npos);
  EXPECT_NE(page.find("<td>Next &lt;Doc&gt;</td><td>Ctrl+Tab, Ctrl+K, Ctrl++, Cmd+</td>"),
            std::string::npos)
      << page;
  EXPECT_TRUE(page.ends_with("</table>\n</body></html>\n"));
  const std::string mac =
      p::shortcuts_summary_html("T", {{"G", {{"L", {"Cmd+Alt+Shift+K", "Ctrl+Tab"}}}}}, true);
  EXPECT_NE(mac.find("<td>Cmd+Option+Shift+K, Control+Tab</td>"), std::string::npos) << mac;
}

TEST(KysWriter, WritesCommandsThenToolsInTheFilesNotation) {
  EXPECT_EQ(p::shortcut_to_kys("Cmd+Alt+Shift+K"), std::string("Opt+Shift+Cmd+K"));
  EXPECT_EQ(p::shortcut_to_kys("cmd+ctrl+h"), std::string("Control+Cmd+H"));
  EXPECT_EQ(p::shortcut_to_kys("Cmd++"), std::string("Cmd++"));
  EXPECT_EQ(p::shortcut_to_kys("+"), std::string("+"));
  EXPECT_EQ(p::shortcut_to_kys("Cmd+"), std::nullopt);
  const std::string text =
      p::write_kys(" A & B ", {{"tools.select.move", "Move Tool", {"V", "M"}, true},
                               {"edit.cut", "Cut…", {"Cmd+X", "F2"}, false},
                               {"x.none", "None", {"Cmd+"}, false}});
  EXPECT_EQ(text, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<photoshop-keyboard-shortcuts version=\"4\" filename=\"$$$/FileName/Presets/"
                  "KeyboardCustomization/A &amp; B=A &amp; B\">\n"
                  "\t<command kind=\"static\" name=\"Cut...\" vm-id=\"edit.cut\"><shortcut>Cmd+X"
                  "</shortcut><shortcut>F2</shortcut></command>\n"
                  "\t<tool name=\"Move Tool\" vm-id=\"tools.select.move\">V</tool>\n"
                  "</photoshop-keyboard-shortcuts>\n");
  EXPECT_EQ(p::xml_escape(R"(&<>"')"), "&amp;&lt;&gt;&quot;&apos;");
}

TEST(KysWriter, ReadsBackWithNamesIdsAndTheWindowsFlag) {
  const std::vector<p::KysEntry> entries = {
      {"file.saveAs", "Save As\u2026", {"Ctrl+Shift+S", "F12"}, false},
      {"tools.select.move", "Move Tool", {"V", "M"}, true}};
  const auto file = settings::parse_kys(p::write_kys("Mine / Yours", entries));
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->name, std::string("Yours")) << "only the part after the last / is read";
  ASSERT_EQ(file->commands.size(), 1u);
  EXPECT_EQ(file->commands[0].name, "Save As...");
  EXPECT_EQ(file->commands[0].shortcuts, (std::vector<std::string>{"Control+Shift+S", "F12"}));
  EXPECT_EQ(file->commands[0].file_id, std::string("file.saveAs"));
  ASSERT_EQ(file->tools.size(), 1u);
  EXPECT_EQ(file->tools[0].shortcuts, std::vector<std::string>{"V"});
  EXPECT_TRUE(file->windows) << "Control and never Cmd or Opt: a Windows file";
  EXPECT_EQ(settings::shortcut_from_kys(*file, "Control+Shift+S"), std::string("Cmd+Shift+S"));
}

TEST(ExportFiles, WritesAGroupOrNothing) {
  ExportFolder folder;
  EXPECT_TRUE(p::write_files_atomically({}));
  const std::string first = folder.at("keys.kys");
  const std::string second = folder.at("keys.html");
  std::ofstream(second) << "old";
  ASSERT_TRUE(p::write_files_atomically({{first, "new kys"}, {second, "new html"}}));
  EXPECT_EQ(file_text(first), "new kys");
  EXPECT_EQ(file_text(second), "new html");
  EXPECT_EQ(folder.entries(), 2u) << "no temporary file or backup remains";

  EXPECT_EQ(p::write_files_atomically({{first, "a"}, {folder.at("KEYS.kys"), "b"}}),
            std::unexpected(first + ": two exports to the same file"));
  EXPECT_EQ(file_text(first), "new kys");

  // The second target cannot be replaced (a folder stands there): the first comes back.
  const std::string blocked = folder.at("blocked");
  fs::create_directory(blocked);
  std::ofstream(blocked + "/inside") << "x";
  const auto failed = p::write_files_atomically({{first, "newer"}, {blocked, "y"}});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with(blocked + ": ")) << failed.error();
  EXPECT_EQ(file_text(first), "new kys");
  EXPECT_EQ(folder.entries(), 3u) << "temporary files and backups are gone";

  const std::string taken = fmt::format("{}.{}-0.lumivandre-tmp", first, ::getpid());
  std::ofstream(taken) << "";
  EXPECT_EQ(p::create_unique_sibling_file(first, "tmp"),
            fmt::format("{}.{}-1.lumivandre-tmp", first, ::getpid()));
}

TEST(KeyboardShortcutsExports, InlineAndToFiles) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  auto inline_reply = engine::execute_and_wait(
      engine, "edit.keyboardShortcuts", json{{"exportKys", true}, {"summarize", {{"mac", true}}}});
  ASSERT_TRUE(inline_reply);
  const std::string kys = (*inline_reply)["kys"];
  EXPECT_NE(kys.find("KeyboardCustomization/Sorvanta Defaults=Sorvanta Defaults"),
            std::string::npos);
  EXPECT_NE(kys.find("vm-id=\"file.open\"><shortcut>Cmd+O</shortcut>"), std::string::npos);
  const std::string html = (*inline_reply)["html"];
  EXPECT_NE(html.find("<title>Sorvanta Defaults</title>"), std::string::npos);

  ExportFolder folder;
  const std::string kys_path = folder.at("mine.kys");
  const std::string html_path = folder.at("mine.html");
  auto to_files = engine::execute_and_wait(engine, "edit.keyboardShortcuts",
                                           json{{"set", {{"file.new", "F9"}}},
                                                {"exportKys", {{"path", kys_path}}},
                                                {"summarize", {{"path", html_path}}}});
  ASSERT_TRUE(to_files);
  EXPECT_EQ((*to_files)["kysPath"], kys_path);
  EXPECT_EQ((*to_files)["htmlPath"], html_path);
  EXPECT_NE(file_text(kys_path).find("<shortcut>F9</shortcut>"), std::string::npos);

  const std::string missing = folder.at("nowhere/keys.kys");
  EXPECT_THAT(engine::execute_and_wait(
                  engine, "edit.keyboardShortcuts",
                  json{{"set", {{"file.close", "F8"}}}, {"exportKys", {{"path", missing}}}}),
              HasErrorText(fmt::format("invalid parameters for `edit.keyboardShortcuts`: {}: "
                                       "its folder doesn't exist",
                                       missing)));
  auto prefs = engine::execute_and_wait(engine, "prefs.get", json{{"path", "shortcuts"}});
  ASSERT_TRUE(prefs);
  EXPECT_FALSE(prefs->contains("file.close")) << "a failed export keeps no assignment";
  EXPECT_THAT(
      engine::execute_and_wait(engine, "edit.keyboardShortcuts",
                               json{{"summarize", {{"path", folder.root.string()}}}}),
      HasErrorText(fmt::format("invalid parameters for `edit.keyboardShortcuts`: {}: is a folder",
                               folder.root.string())));
}

} // namespace
