// `.kys` files read back: the reader's rules and refusals and the file's shortcut notation.

#include "settings/kys_file.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

namespace p = settings;

// Shortcut files are built as text, read with parse_kys and checked as a parsed set or as a
// refusal. The helper wraps a body in the root element the reader demands; neither argument is
// escaped, so both must already be valid XML. The parsed set carries a windows flag, judged from
// its commands, and shortcut_from_kys uses it to decide whether Ctrl becomes Cmd.
std::string kys_text_of(const std::string &body, const char *filename = "x") {
  return fmt::format("<?xml version=\"1.0\"?>\n<photoshop-keyboard-shortcuts filename=\"{}\">{}"
                     "</photoshop-keyboard-shortcuts>",
                     filename, body);
}

TEST(KysReader, ReadsCommandsToolsAndTheSetName) {
  // Both leading byte order marks must be skipped. Of the three commands one is kept: the second
  // has no shortcut and the third no name.
  const auto file = p::parse_kys(
      "\xEF\xBB\xBF\xEF\xBB\xBF" +
      kys_text_of(R"(<command name=" Save As... " vm-id="file.saveAs"><shortcut> Ctrl+Shift+S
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
  // The nameless tool adds no entry but still counts as a key, giving one entry and two keys.
  EXPECT_EQ(file->tool_key_count, 2u);
  EXPECT_TRUE(file->windows);
  EXPECT_EQ(p::shortcut_from_kys(*file, "Ctrl+Alt+Z"), std::string("Cmd+Alt+Z"));
  // The plus sign is also the separator, so a lone one has to survive as a key.
  EXPECT_EQ(p::shortcut_from_kys(*file, "+"), std::string("+"));
  EXPECT_EQ(p::parse_kys(kys_text_of("", "abc/"))->name, std::nullopt);
  EXPECT_EQ(p::parse_kys(kys_text_of("", "abc"))->name, std::string("abc"));
  const auto mac = p::parse_kys(
      kys_text_of("<command name=\"A\"><shortcut>Ctrl+S</shortcut></command><command name=\"B\">"
                  "<shortcut>Cmd+Q</shortcut></command>"));
  // A single Cmd among the commands clears the flag, even beside a Ctrl, and Ctrl+S then stays as
  // it is.
  EXPECT_FALSE(mac->windows);
  EXPECT_EQ(p::shortcut_from_kys(*mac, "Ctrl+S"), std::string("Ctrl+S"));
  const auto tool_only =
      p::parse_kys(kys_text_of("<command name=\"A\"><shortcut>F5</shortcut></command>"
                               "<tool name=\"T\">Ctrl+T</tool>"));
  EXPECT_FALSE(tool_only->windows) << "the tools are not looked at";
  // Label keys drop case, outer spaces and a trailing ellipsis, whether three dots or one
  // character.
  EXPECT_EQ(p::kys_label_key("  Save As...  "), "save as");
  EXPECT_EQ(p::kys_label_key("Save As\u2026"), "save as");
}

TEST(KysReader, TakesShortcutsFromAnyDepthAndSkipsCommentsAndEmptyOnes) {
  const auto file =
      p::parse_kys(kys_text_of("<command name=\"Cut\"><group><shortcut> Ctrl+X </shortcut></group>"
                               "<shortcut><!-- none --></shortcut><shortcut/></command>"));
  ASSERT_TRUE(file);
  ASSERT_EQ(file->commands.size(), 1u);
  EXPECT_EQ(file->commands[0].shortcuts, std::vector<std::string>{"Ctrl+X"});
}

TEST(KysReader, RefusesWhatIsNotAShortcutFile) {
  std::string big = kys_text_of("");
  // Trailing spaces are legal after the root, so the text is padded to exactly the limit and still
  // reads; one byte more is refused.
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

} // namespace
