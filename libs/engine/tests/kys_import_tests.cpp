// `.kys` files read back: the reader's rules and refusals, the file's shortcut notation, and
// "importKys" of Keyboard Shortcuts matching commands and tools with its report.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include "prefs_cmds/kys_file.hpp"
#include "prefs_cmds/shortcut_exports.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
namespace p = engine::prefs;

std::string kys_document(const std::string &body, const char *filename = "x") {
  return fmt::format("<?xml version=\"1.0\"?>\n<photoshop-keyboard-shortcuts filename=\"{}\">{}"
                     "</photoshop-keyboard-shortcuts>",
                     filename, body);
}

TEST(KysReader, ReadsCommandsToolsAndTheSetName) {
  const auto file = p::parse_kys(
      "\xEF\xBB\xBF\xEF\xBB\xBF" +
      kys_document(R"(<command name=" Save As... " vm-id="file.saveAs"><shortcut> Ctrl+Shift+S
        </shortcut><shortcut></shortcut></command><command name="Nothing"><shortcut/></command>
        <command><shortcut>Ctrl+A</shortcut></command><tool name="Move Tool">V</tool>
        <tool>M</tool><other name="x">y</other>)",
                   "$$$/FileName/Presets/KeyboardCustomization/MyKeys=My Keys"));
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->name, std::string("My Keys"));
  ASSERT_EQ(file->commands.size(), 1u);
  EXPECT_EQ(file->commands[0].name, "Save As...");
  EXPECT_EQ(file->commands[0].shortcuts, std::vector<std::string>{"Ctrl+Shift+S"});
  EXPECT_EQ(file->commands[0].file_id, std::string("file.saveAs"));
  ASSERT_EQ(file->tools.size(), 1u);
  EXPECT_EQ(file->tool_key_count, 2u);
  EXPECT_TRUE(file->windows);
  EXPECT_EQ(p::shortcut_from_kys(*file, "Ctrl+Alt+Z"), std::string("Cmd+Alt+Z"));
  EXPECT_EQ(p::shortcut_from_kys(*file, "+"), std::string("+"));
  EXPECT_EQ(p::parse_kys(kys_document("", "abc/"))->name, std::nullopt);
  EXPECT_EQ(p::parse_kys(kys_document("", "abc"))->name, std::string("abc"));
  const auto mac = p::parse_kys(
      kys_document("<command name=\"A\"><shortcut>Ctrl+S</shortcut></command><command name=\"B\">"
                   "<shortcut>Cmd+Q</shortcut></command>"));
  EXPECT_FALSE(mac->windows);
  EXPECT_EQ(p::shortcut_from_kys(*mac, "Ctrl+S"), std::string("Ctrl+S"));
  EXPECT_EQ(p::kys_label_key("  Save As...  "), "save as");
  EXPECT_EQ(p::kys_label_key("Save As\u2026"), "save as");
}

TEST(KysReader, RefusesWhatIsNotAShortcutFile) {
  std::string big = kys_document("");
  big += std::string(p::kMaxKysBytes - big.size(), ' ');
  EXPECT_TRUE(p::parse_kys(big));
  const auto too_big = p::parse_kys(big + " ");
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error(), "not a keyboard shortcut set (.kys): larger than 4 MiB");
  const auto root = p::parse_kys("<keyboard-shortcuts/>");
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error(),
            "not a keyboard shortcut set (.kys): no <photoshop-keyboard-shortcuts> root");
  const auto doctype =
      p::parse_kys("<!DOCTYPE x [<!ENTITY e \"e\">]><photoshop-keyboard-shortcuts/>");
  ASSERT_FALSE(doctype);
  EXPECT_TRUE(doctype.error().starts_with("not a keyboard shortcut set (.kys): "))
      << doctype.error();
  const auto broken = p::parse_kys("<photoshop-keyboard-shortcuts>");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("not a keyboard shortcut set (.kys): "));
}

struct ImportSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  engine::EngineResult<json> run(json params) {
    return engine::execute_and_wait(engine, "edit.keyboardShortcuts", std::move(params));
  }
};

TEST(KysImport, MatchesCommandsAndToolsAndReports) {
  ImportSession session;
  const std::string file = kys_document(
      R"(<command name="Save As..."><shortcut>Opt+Cmd+S</shortcut><shortcut>Shift+Cmd+S</shortcut></command>
         <command name="No Such Thing"><shortcut>F9</shortcut></command>
         <command name="Open..."><shortcut>Cmd+</shortcut><shortcut>F5</shortcut></command>
         <command name="Exit"><shortcut>Opt+F4</shortcut></command>
         <tool name="Rectangular Marquee Tool">m</tool><tool name="Move Tool">Shift+M</tool>
         <tool name="Laser Tool">Q</tool>)",
      "$$$/FileName/Presets/KeyboardCustomization/Imported=Imported");
  auto reply = session.run(json{{"importKys", file}, {"set", {{"file.close", "F11"}}}});
  ASSERT_TRUE(reply) << reply.error().display();
  const json &report = (*reply)["import"];
  EXPECT_EQ(report["name"], "Imported");
  EXPECT_EQ(report["set"]["file.saveAs"], "Cmd+Shift+S") << "the default stays the primary";
  EXPECT_EQ(report["alternateKeys"]["file.saveAs"], json::array({"Cmd+Alt+S"}));
  EXPECT_EQ(report["unknown"], json::array({"No Such Thing"}));
  EXPECT_EQ(report["unreadable"], json::array({"Open..."}));
  EXPECT_EQ(report["unknownTools"], json::array({"Laser Tool"}));
  EXPECT_EQ(report["reserved"], json::array({"file.exit: Alt+F4"}));
  EXPECT_EQ(report["tools"], json::parse(R"({"tools.select.rectMarquee": "M"})"));
  EXPECT_EQ(report["toolKeys"], 3);
  EXPECT_EQ(report["alternates"], 1) << "the unreadable entry counts no alternates";
  EXPECT_FALSE((*reply)["overrides"].contains("file.exit")) << "a reserved chord assigns nothing";
  EXPECT_EQ((*reply)["overrides"]["file.close"], "F11") << "the request's own set wins";
  EXPECT_EQ((*reply)["alternateOverrides"]["file.saveAs"], json::array({"Cmd+Alt+S"}));

  const std::pair<json, const char *> refusals[] = {
      {json(nullptr), "`importKys` is the text of a .kys file, or {\"path\": …}"},
      {json{{"path", " "}}, "`importKys.path` is a .kys file"},
      {json{{"path", "/"}}, "/: not a file of at most 4096 KiB"},
      {json("<nope/>"),
       "not a keyboard shortcut set (.kys): no <photoshop-keyboard-shortcuts> root"},
  };
  for (const auto &[source, message] : refusals)
    EXPECT_THAT(
        session.run(json{{"importKys", source}}),
        HasErrorText(fmt::format("invalid parameters for `edit.keyboardShortcuts`: {}", message)))
        << source.dump();
}

TEST(KysImport, AnExportReadsBackToTheSameShortcuts) {
  ImportSession first;
  ASSERT_TRUE(first.run(json{{"set", {{"file.new", "Cmd+Alt+N"}, {"edit.fill", "F9"}}},
                             {"alternates", {{"edit.copy", {"F10", "Shift+F10"}}}}}));
  auto exported = first.run(json{{"exportKys", true}});
  ASSERT_TRUE(exported);
  ImportSession second;
  auto imported = second.run(json{{"importKys", (*exported)["kys"]}});
  ASSERT_TRUE(imported) << imported.error().display();
  EXPECT_EQ((*imported)["overrides"]["file.new"], "Cmd+Alt+N");
  EXPECT_EQ((*imported)["overrides"]["edit.fill"], "F9");
  EXPECT_EQ((*imported)["alternateOverrides"]["edit.copy"], json::array({"F10", "Shift+F10"}));
}

} // namespace
