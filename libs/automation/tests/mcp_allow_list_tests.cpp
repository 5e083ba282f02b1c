/*
 * Checks the command allow-list from its text to its refusals: parsing patterns, reading them from
 * a file, finding the first command of a control request that a list refuses, and the checks
 * run_mcp makes before it serves. Parsing and loading give either a list or an error text, and the
 * tests compare those texts almost word for word, so a reworded message has to change here too.
 * The request test builds its lists with the parser, so it leans on the pattern rules tested
 * before it.
 */
#include "automation/first_disallowed_command.hpp"
#include "automation/mcp_allow_list.hpp"
#include "automation/run_mcp.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

TEST(McpAllowList, ExactIdsAndPrefixGlobs) {
  // The byte order mark sits directly before `#`, so it has to go before the line is tested for a
  // comment. Likewise the tab and CR after `layer.*` must be trimmed first, or the `*` would not
  // be the last character.
  auto list = automation::parse_command_allowlist(
      "\xEF\xBB\xBF# agents may edit layers\n  layer.*\t\r\n\nfilter.blur.gaussianBlur\n");
  ASSERT_TRUE(list) << list.error();
  EXPECT_TRUE(list->allows("layer.new.layer"));
  EXPECT_TRUE(list->allows("filter.blur.gaussianBlur"));
  EXPECT_FALSE(list->allows("filter.blur.motionBlur"));
  EXPECT_FALSE(list->allows("Layer.new.layer")); // case-sensitive
  EXPECT_FALSE(list->allows(""));

  // Without the dot, the prefix is `layer`, which `layers.panel` starts with; `layer.*` would
  // refuse that id.
  auto plain = automation::parse_command_allowlist("layer*");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->allows("layers.panel")); // the prefix is plain text
}

TEST(McpAllowList, MalformedPatterns) {
  // The last row shows that a text of comments and blank lines is an error, not a list that allows
  // nothing.
  const std::pair<const char *, const char *> cases[] = {
      {"layer.* # edits", "invalid pattern `layer.* # edits`: `#` starts a comment only at the "
                          "start of a line"},
      {"*", "invalid pattern `*`: a bare `*` allows every command; omit `--commands` instead"},
      {"*layer", "invalid pattern `*layer`: only a trailing `*` glob is supported"},
      {"la*yer", "invalid pattern `la*yer`: only a trailing `*` glob is supported"},
      {"layer**", "invalid pattern `layer**`: only a trailing `*` glob is supported"},
      {"# only\n\n  \n", "commands allowlist is empty"},
  };
  for (const auto &[text, message] : cases) {
    auto list = automation::parse_command_allowlist(text);
    ASSERT_FALSE(list) << text;
    EXPECT_EQ(list.error(), message);
  }
}

TEST(McpAllowList, FileSizeAndEncoding) {
  // The process id keeps test processes that run at the same time out of each other's files.
  const auto dir =
      std::filesystem::temp_directory_path() / ("sorvanta-allow-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto write = [&](const char *name, const std::string &bytes) {
    const auto path = (dir / name).string();
    // Binary mode keeps the byte counts exact, and the temporary stream closes at the end of the
    // statement, so the file is complete before it is loaded.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };
  // Exactly 1 MiB is read; one byte more is refused.
  std::string full = "layer.*\n";
  // The pattern line takes 8 bytes and spaces fill the rest, so the content stays valid and only
  // the size can decide.
  full.resize(automation::kAllowListMaxBytes, ' ');
  const auto exact = write("exact.txt", full);
  EXPECT_TRUE(automation::load_command_allowlist(exact));
  const auto over = write("over.txt", full + " ");
  EXPECT_EQ(automation::load_command_allowlist(over).error(),
            over + ": allowlist exceeds 1048576 bytes");
  // In UTF-8 the byte E9 must be followed by two continuation bytes; here an LF follows.
  const auto latin1 = write("latin1.txt", "caf\xE9\n");
  EXPECT_EQ(automation::load_command_allowlist(latin1).error(), latin1 + ": not valid UTF-8");
  const auto empty = write("empty.txt", "");
  EXPECT_EQ(automation::load_command_allowlist(empty).error(),
            empty + ": commands allowlist is empty");
  EXPECT_TRUE(automation::load_command_allowlist((dir / "missing").string())
                  .error()
                  .starts_with((dir / "missing").string() + ": "));
  std::filesystem::remove_all(dir);
}

// The command ids a forwarded control request names, nested batches followed to any depth, and
// the first one the list does not allow.
TEST(McpAllowList, FirstDisallowedCommandOfARequest) {
  using Json = nlohmann::json;
  const auto layers = automation::parse_command_allowlist("layer.*\nui.x\n");
  const auto selects = automation::parse_command_allowlist("select.*\n");
  ASSERT_TRUE(layers && selects);
  const Json new_layer = {{"command", "layer.new.layer"}};
  const Json nested = Json::parse(R"({"steps":[{"command":"layer.new.layer"},
      {"method":"batch","params":{"steps":[{"command":"file.close"}]}}]})");
  // A step that is not an object, such as the 5, names no command and refuses nothing.
  const Json mixed =
      Json::parse(R"({"steps":[5,{"command":"layer.a","method":"engine.execute"}]})");
  const Json via_method =
      Json::parse(R"({"steps":[{"method":"engine.execute","params":{"command":"edit.undo"}}]})");
  struct Case {
    // Points into `layers` or `selects`, which outlive the cases; null stands for no restriction
    // at all.
    const automation::CommandAllowlist *list;
    const char *method;
    Json params;
    std::optional<std::string> refused;
  };
  // An allowed `id` does not hide a refused `command` beside it. The dialog kind is judged as
  // `Command` but not as `COMMAND`, and `ui.inspect` runs no command, so its `command` member is
  // ignored.
  const std::vector<Case> cases = {
      {&*layers, "engine.execute", new_layer, std::nullopt},
      {&*selects, "engine.execute", new_layer, "layer.new.layer"},
      {&*layers, "engine.execute", {{"id", "file.close"}}, "file.close"},
      {&*layers, "ui.menu.invoke", {{"command", "file.close"}, {"id", "layer.x"}}, "file.close"},
      {&*layers, "ui.dialog.open", {{"kind", "COMMAND"}, {"command", "file.close"}}, std::nullopt},
      {&*layers, "ui.dialog.open", {{"kind", "Command"}, {"command", "file.close"}}, "file.close"},
      {&*layers, "batch", nested, "file.close"},
      {&*layers, "batch", mixed, std::nullopt},
      {&*layers, "batch", via_method, "edit.undo"},
      {&*layers, "ui.inspect", {{"command", "file.close"}}, std::nullopt},
      {nullptr, "batch", nested, std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(automation::first_disallowed_command(c.list, c.method, c.params), c.refused)
        << c.method << " " << c.params.dump();
}

// The subcommand stops at its first fault, in order: the allow-list file (also in bridge mode),
// then the token before the address, the roots only without a bridge; nothing is served.
TEST(McpAllowList, RunMcpStopsAtTheFirstFaultInOrder) {
  ::unsetenv("LUMIVANDRE_CONTROL_TOKEN");
  ::unsetenv("LUMIVANDRE_CONTROL_TOKEN_FILE");
  const std::string dir = ::testing::TempDir();
  const std::string bad = dir + "/bad-allowlist.txt";
  std::ofstream(bad) << "layer.*\n*\n";
  const std::string token(64, 'e');
  automation::McpOptions options;
  // Three faults are present at once: a bad list, no token and an address that is not loopback.
  // Each step below removes the one just reported, so that the next can surface.
  options.commands = bad;
  options.bridge = "10.0.0.1:9";
  EXPECT_EQ(automation::run_mcp(options).error(),
            bad + ": invalid pattern `*`: a bare `*` allows every command; omit `--commands` "
                  "instead");
  options.commands.reset();
  EXPECT_EQ(automation::run_mcp(options).error(),
            "bridge mode needs --control-token, --control-token-file, LUMIVANDRE_CONTROL_TOKEN, "
            "or LUMIVANDRE_CONTROL_TOKEN_FILE");
  options.token = token;
  EXPECT_EQ(automation::run_mcp(options).error(),
            "bridge address must be loopback, got `10.0.0.1:9`");
  options.bridge.reset();
  options.read_root = dir + "/no-such-root";
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(automation::run_mcp(options).error().rfind("I/O: cannot open automation read root", 0),
            0u);
}

} // namespace
