/*
 * Checks the text rules for automation paths: which relative paths are refused and why, how an
 * absolute path beneath a root is reduced to a relative one, and how a path is made absolute.
 * Accepted paths come back as strings, while refusals are matched against the whole message built
 * by rejection, so a change of wording fails these tests. None of the tests creates a file.
 */
#include "automation/path_rules.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using testing_support::HasErrorText;
using testing_support::HasValue;

std::string rejection(std::string_view reason, std::string_view path) {
  return "automation path rejected: " + std::string(reason) + ": `" + std::string(path) + "`";
}

TEST(AutomationPathRules, RelativePaths) {
  // Rows with two faults fix the order of the checks: `C:\x` reports its separator before its
  // drive prefix, and `..` reports traversal before its final dot. A trailing slash counts as an
  // empty last component. Device names are matched without regard to case on the part before the
  // first dot, so `nul.tar.gz` is refused as `nul`.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"", "path is empty"},
      {"a\\b", "alternate separators are not allowed; use `/`"},
      {"C:\\x", "alternate separators are not allowed; use `/`"},
      {"/x", "absolute paths are not allowed"},
      {"C:/x", "drive, device and stream prefixes are not allowed"},
      {"a:b", "drive, device and stream prefixes are not allowed"},
      {"..", "parent traversal is not allowed"},
      {"a/../b", "parent traversal is not allowed"},
      {"a/b.png/", "empty path components are not allowed"},
      {"a//b", "empty path components are not allowed"},
      {"./a", "`.` path components are not allowed"},
      {"...", "path components ending in a dot or space are not allowed"},
      {"a /b", "path components ending in a dot or space are not allowed"},
      {"con", "reserved device names are not allowed"},
      {"Con.txt", "reserved device names are not allowed"},
      {"nul.tar.gz", "reserved device names are not allowed"},
      {"lpt9", "reserved device names are not allowed"},
      {"CONOUT$", "reserved device names are not allowed"},
      {"clock$.log", "reserved device names are not allowed"},
      {std::string("a\0b", 3), "NUL bytes are not allowed"},
  };
  // The NUL row carries an explicit length, since a plain literal would stop at the zero byte and
  // test just `a`.
  for (const auto &[path, reason] : refused)
    EXPECT_THAT(automation::validate_relative_path(path), HasErrorText(rejection(reason, path)))
        << path;
  // Near misses that must pass: `.con` has nothing before its first dot, `con .txt` has a space
  // after the device name, and the last path ends in a no-break space, which is not the plain
  // space the rule refuses.
  for (const char *path : {"a/b.png", "com0", "console", ".con", "con .txt", "a\xC2\xA0"})
    EXPECT_THAT(automation::validate_relative_path(path), HasValue(std::string(path))) << path;
}

TEST(AutomationPathRules, AbsolutePathsInsideTheRoot) {
  const std::optional<std::string> root = "/work/root";
  EXPECT_THAT(automation::resolve_rooted_path("/work/root/out/a.png", root),
              HasValue(std::string("out/a.png")));
  // Doubled slashes and `.` components are dropped before the root is compared.
  EXPECT_THAT(automation::resolve_rooted_path("/work//root/./out/a.png", root),
              HasValue(std::string("out/a.png")));
  const auto outside =
      rejection("absolute paths must be inside the automation root", "/work/Root/a");
  // `Root` differs from `root` only in case, so the comparison with the root is case sensitive.
  EXPECT_THAT(automation::resolve_rooted_path("/work/Root/a", root), HasErrorText(outside));
  EXPECT_THAT(
      automation::resolve_rooted_path("/work", root),
      HasErrorText(rejection("absolute paths must be inside the automation root", "/work")));
  // The root itself leaves nothing after the prefix, so the rule for empty paths refuses it.
  EXPECT_THAT(automation::resolve_rooted_path("/work/root", root),
              HasErrorText(rejection("path is empty", "")));
  // The message quotes `../x`, the part left after the root: `..` is not folded away first, and
  // the relative rules refuse the remainder.
  EXPECT_THAT(automation::resolve_rooted_path("/work/root/../x", root),
              HasErrorText(rejection("parent traversal is not allowed", "../x")));
  // Without a root an absolute path is refused by the relative rules.
  EXPECT_THAT(automation::resolve_rooted_path("/work/root/a.png", std::nullopt),
              HasErrorText(rejection("absolute paths are not allowed", "/work/root/a.png")));
}

TEST(AutomationPathRules, LexicallyAbsolute) {
  EXPECT_EQ(automation::lexically_absolute("/a/./b/../c"), "/a/c");
  // Only the leading slash is checked, as what comes before `rel` is not fixed by the test.
  EXPECT_TRUE(automation::lexically_absolute("rel").starts_with("/"));
}

} // namespace
