// "importKys" of Keyboard Shortcuts: `.kys` files matched to commands and tools, with the import
// report, and an export read back.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"
#include "engine/uptime.hpp"

#include "prefs_cmds/shortcut_exports.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;

// Feeds `.kys` shortcut documents to the "importKys" parameter and checks both the import report
// and the overrides that result. kys_document wraps a body in the XML root, and ImportSession runs
// the command on a fresh engine. The documents are passed as text in most tests and as a path in
// the one that checks file size, encoding and missing files. The round trip uses two sessions, so
// whatever the second one holds must have come from the exported text. A separate short test
// checks the engine's uptime clock.
std::string kys_document(const std::string &body, const char *filename = "x") {
  return fmt::format("<?xml version=\"1.0\"?>\n<photoshop-keyboard-shortcuts filename=\"{}\">{}"
                     "</photoshop-keyboard-shortcuts>",
                     filename, body);
}

struct ImportSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  engine::EngineResult<json> run(json params) {
    return engine::execute_and_wait(engine, "edit.keyboardShortcuts", std::move(params));
  }
};

TEST(KysImport, MatchesCommandsAndToolsAndReports) {
  ImportSession session;
  // Each element takes a different path: a name with two chords, an unknown name, an unreadable
  // chord beside a good one, a reserved chord, and three tool keys. "Opt" in the file is read as
  // "Alt", so Opt+F4 is reported as the reserved Alt+F4.
  const std::string file = kys_document(
      R"(<command name="Save As..."><shortcut>Opt+Cmd+S</shortcut><shortcut>Shift+Cmd+S</shortcut></command>
         <command name="No Such Thing"><shortcut>F9</shortcut></command>
         <command name="Open..."><shortcut>Cmd+</shortcut><shortcut>F5</shortcut></command>
         <command name="Exit"><shortcut>Opt+F4</shortcut></command>
         <tool name="Rectangular Marquee Tool">m</tool><tool name="Move Tool">Shift+M</tool>
         <tool name="Laser Tool">Q</tool>)",
      "$$$/FileName/Presets/KeyboardCustomization/Imported=Imported");
  // The request carries its own `set` beside the import, to show that both are applied in one
  // call.
  auto reply = session.run(json{{"importKys", file}, {"set", {{"file.close", "F11"}}}});
  ASSERT_TRUE(reply) << reply.error().display();
  const json &report = (*reply)["import"];
  EXPECT_EQ(report["name"], "Imported");
  // The file lists Opt+Cmd+S first, yet the second chord becomes the primary because it is the
  // command's default. The first one then becomes the alternate.
  EXPECT_EQ(report["set"]["file.saveAs"], "Cmd+Shift+S") << "the default stays the primary";
  EXPECT_EQ(report["alternateKeys"]["file.saveAs"], json::array({"Cmd+Alt+S"}));
  EXPECT_EQ(report["unknown"], json::array({"No Such Thing"}));
  EXPECT_EQ(report["unreadable"], json::array({"Open..."}));
  EXPECT_EQ(report["unknownTools"], json::array({"Laser Tool"}));
  EXPECT_EQ(report["reserved"], json::array({"file.exit: Alt+F4"}));
  // The lower-case "m" is stored as "M". Shift+M for the move tool assigns nothing, though the
  // count below still takes in all three tool elements.
  EXPECT_EQ(report["tools"], json::parse(R"({"tools.select.rectMarquee": "M"})"));
  EXPECT_EQ(report["toolKeys"], 3);
  EXPECT_EQ(report["alternates"], 1) << "the unreadable entry counts no alternates";
  EXPECT_FALSE((*reply)["overrides"].contains("file.exit")) << "a reserved chord assigns nothing";
  EXPECT_EQ((*reply)["overrides"]["file.close"], "F11") << "the request's own set wins";
  EXPECT_EQ((*reply)["alternateOverrides"]["file.saveAs"], json::array({"Cmd+Alt+S"}));

  // The sources fail at different stages: wrong type, blank path, a path that is a directory, and
  // text without the expected root element.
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
  // A second engine starts from the defaults, so the overrides checked below can't be left over
  // from the first session.
  ImportSession second;
  auto imported = second.run(json{{"importKys", (*exported)["kys"]}});
  ASSERT_TRUE(imported) << imported.error().display();
  EXPECT_EQ((*imported)["overrides"]["file.new"], "Cmd+Alt+N");
  EXPECT_EQ((*imported)["overrides"]["edit.fill"], "F9");
  EXPECT_EQ((*imported)["alternateOverrides"]["edit.copy"], json::array({"F10", "Shift+F10"}));
}

TEST(KysImport, ChoosesPrimaryAndAlternatesAndDropsDefaultAlternates) {
  ImportSession session;
  // Builds Shift+F1 to Shift+F10 for one command. The first becomes the primary, the next eight
  // (F2 to F9) the alternates, and F10 falls past the limit.
  std::string ten;
  for (int key = 1; key <= 10; ++key)
    ten += fmt::format("<shortcut>Shift+F{}</shortcut>", key);
  // A vm-id picks the command even when the name matches nothing, as "whatever" does for edit.cut.
  // Without one, the name is matched against the labels.
  const std::string file =
      kys_document(fmt::format(R"(<command name="New..." vm-id="file.new">{}</command>
         <command name="whatever" vm-id="edit.cut"><shortcut>Cmd+X</shortcut></command>
         <command name="FREE TRANSFORM"><shortcut>Cmd+T</shortcut></command>
         <command name="Close"><shortcut>Cmd+W</shortcut></command>)",
                               ten));
  auto reply = session.run(json{{"importKys", file}});
  ASSERT_TRUE(reply) << reply.error().display();
  const json &report = (*reply)["import"];
  EXPECT_EQ(report["set"]["file.new"], "Shift+F1");
  EXPECT_EQ(report["alternateKeys"]["file.new"].size(), 8u) << "at most 8 alternates";
  EXPECT_EQ(report["alternateKeys"]["file.new"].back(), "Shift+F9");
  // Counts the chords beyond the primary before the limit is applied: 10 - 1 = 9, although eight
  // are kept.
  EXPECT_EQ(report["alternates"], 9);
  EXPECT_EQ(report["set"]["edit.freeTransform"], "Cmd+T") << "labels match in any case";
  // All four command elements count, including those whose chord equals the default and so needs
  // no override.
  EXPECT_EQ(report["imported"], 4);
  // The plain file name is used as it stands. In the first test the name was the part after the
  // equals sign.
  EXPECT_EQ(report["name"], "x");
  EXPECT_EQ(report["windows"], false);
  const json &alternates = (*reply)["alternateOverrides"];
  EXPECT_EQ(alternates["edit.cut"], json::array()) << "Cut's built-in F2 is not in the file";
  EXPECT_FALSE(alternates.contains("file.close")) << "no built-in alternates: left at default";
  EXPECT_FALSE((*reply)["overrides"].contains("file.close")) << "the default needs no override";
}

TEST(KysImport, ReadsFilesOfAtMostFourMiB) {
  // The process id in the folder name keeps test processes that run at the same time out of each
  // other's files.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / fmt::format("kys-import-{}", ::getpid());
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "keys.kys").string();
  std::string text = kys_document(R"(<command name="Close"><shortcut>F8</shortcut></command>)");
  // Pads the file to exactly 4096 * 1024 = 4194304 bytes, the largest size accepted. Newlines
  // after the root element are allowed in XML, so the document still parses.
  text += std::string(4194304 - text.size(), '\n');
  // The stream is a temporary that closes at the end of the statement, so all bytes are written
  // before the import reads the file.
  std::ofstream(path, std::ios::binary) << text;
  ImportSession session;
  auto read = session.run(json{{"importKys", {{"path", path}}}});
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ((*read)["overrides"]["file.close"], "F8");
  // One more byte makes 4194305, just over the limit.
  std::ofstream(path, std::ios::binary | std::ios::app) << "\n";
  EXPECT_THAT(session.run(json{{"importKys", {{"path", path}}}}),
              HasErrorText(fmt::format("invalid parameters for `edit.keyboardShortcuts`: {}: not "
                                       "a file of at most 4096 KiB",
                                       path)));
  // Truncating brings the file back under the size limit, so the encoding check is what refuses
  // it. The byte 0xFF can't occur in UTF-8.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << kys_document("<command name=\"Close\"><shortcut>F\xff</shortcut></command>");
  EXPECT_THAT(session.run(json{{"importKys", {{"path", path}}}}),
              HasErrorText(fmt::format("invalid parameters for `edit.keyboardShortcuts`: {}: {}",
                                       path, std::strerror(EILSEQ))))
      << "a file that is not UTF-8 is refused";
  const std::string missing = (folder / "missing.kys").string();
  EXPECT_THAT(session.run(json{{"importKys", {{"path", missing}}}}),
              HasErrorText(fmt::format("invalid parameters for `edit.keyboardShortcuts`: {}: No "
                                       "such file or directory",
                                       missing)));
  std::filesystem::remove_all(folder);
}

TEST(Uptime, CountsForwardFromTheFirstCall) {
  const double first = engine::uptime_ms();
  const double second = engine::uptime_ms();
  // Both checks accept equality, since two quick calls may read the same clock value.
  EXPECT_GE(first, 0.0);
  EXPECT_GE(second, first);
}

} // namespace
