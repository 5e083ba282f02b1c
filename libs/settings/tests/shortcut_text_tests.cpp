// Shortcut notation: canonical texts, reserved chords and alternate lists.

#include "settings/shortcut_text.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using settings::parse_shortcut;

TEST(ShortcutText, ParsesEverySpellingToOneCanonicalText) {
  const std::pair<const char *, const char *> cases[] = {
      {"cmd+alt+g", "Cmd+Alt+G"},
      {"G+Alt+Cmd", "Cmd+Alt+G"},
      {"\u2318+\u2325+g", "Cmd+Alt+G"},
      {"Command+Option+G", "Cmd+Alt+G"},
      {"\u2318\u2325G", "\u2318\u2325G"},
      {"Ctrl+S", "Ctrl+S"},
      {"  Cmd+K  ", "Cmd+K"},
      {"+", "+"},
      {"++", "+"},
      {"Cmd++", "Cmd++"},
      {"Cmd+++", "Cmd++"},
      {"+K", "K"},
      {"f5", "F5"},
      {"F", "F"},
      {"fx", "Fx"},
      {"f1a", "F1a"},
      {"pagedown", "Pagedown"},
      {"ESC", "Esc"},
      {"Shift+Cmd+Shift+x", "Cmd+Shift+X"},
      {"\u00df", "SS"},
      {"`", "`"},
      {"meta+super+ctrl+\u21e7+[", "Cmd+Ctrl+Shift+["},
  };
  for (const auto &[input, canonical] : cases)
    EXPECT_EQ(parse_shortcut(input), std::optional<std::string>(canonical)) << input;
  // Spaces are trimmed only at the ends, so "Cmd + K" fails. A chord needs exactly one key:
  // "Shift" has none and "A+B" has two.
  for (const char *bad : {"", "   ", "Cmd + K", "Shift+A++", "Cmd+", "Shift", "A+B"})
    EXPECT_EQ(parse_shortcut(bad), std::nullopt) << bad;
}

TEST(ShortcutText, KnowsTheReservedChords) {
  // The order and case of the input do not matter for the lookup.
  EXPECT_TRUE(settings::is_reserved_shortcut("cmd+alt+delete"));
  EXPECT_TRUE(settings::is_reserved_shortcut("shift+alt+tab"));
  EXPECT_FALSE(settings::is_reserved_shortcut("Ctrl+Alt+Delete"));
  // Text that does not parse is reported as not reserved, so false does not mean the shortcut is
  // valid.
  EXPECT_FALSE(settings::is_reserved_shortcut("Cmd+"));
}

TEST(ShortcutText, ReadsAlternateLists) {
  using nlohmann::json;
  using List = std::vector<std::string>;
  // Duplicates are found after parsing: "f3" becomes "F3" and is dropped, and the first occurrence
  // keeps its place.
  EXPECT_EQ(settings::parse_alternate_shortcuts(json::parse(R"(["F3", "f3", "Shift+F3"])")),
            (List{"F3", "Shift+F3"}));
  EXPECT_EQ(settings::parse_alternate_shortcuts("F3"), (List{"F3"}));
  EXPECT_EQ(settings::parse_alternate_shortcuts(""), List{});
  // The limit applies to the entries as given, before duplicates are removed: nine times F1 is
  // refused with "got 9", although only one would remain.
  const std::pair<const char *, const char *> refusals[] = {
      {R"(["F1","F1","F1","F1","F1","F1","F1","F1","F1"])",
       "at most 8 alternate shortcuts (got 9)"},
      {"null", R"(alternate shortcuts are a list of shortcuts (e.g. ["F3"]))"},
      {"[5]", "alternate shortcut `5` must be a string"},
      {R"(["Cmd+"])", "`Cmd+` is not a valid shortcut (e.g. Cmd+Shift+N, F7)"},
      {R"([""])", "`` is not a valid shortcut (e.g. Cmd+Shift+N, F7)"},
  };
  for (const auto &[input, message] : refusals)
    EXPECT_EQ(settings::parse_alternate_shortcuts(json::parse(input)),
              std::unexpected(std::string(message)))
        << input;
}

} // namespace
