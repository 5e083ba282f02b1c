/*
 * Runs argument lists through run_cli and compares the exit code and the text written to the
 * streams. Three outcomes are told apart: 0 with the answer on standard output, 2 for a command
 * line that cannot be understood, whose message is followed by the usage text, and 1 for a command
 * that was understood but failed, whose message stands alone. The expected texts are compared
 * whole, so a change of wording in the front end has to be repeated here. The last test skips the
 * streams and asks the flag lookup directly.
 */
#include "cli_runner.hpp"

#include <gtest/gtest.h>

namespace {

using cli_test::run_cli;

// kUsage already ends with a line feed, so the one added here leaves an empty line at the end of
// the error output. A run without arguments writes kUsage alone, without that extra line feed.
std::string usage_error(std::string_view text) {
  return "error: " + std::string(text) + "\n\n" + std::string(cli::kUsage) + "\n";
}

TEST(CliDispatch, NoArgumentsPrintsUsageOnStandardErrorOnly) {
  const auto r = run_cli({});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, cli::kUsage);
}

TEST(CliDispatch, HelpAndVersionGoToStandardOutput) {
  for (const char *help : {"help", "-h", "--help"}) {
    // The surplus words show that nothing after a help word is examined: even the unknown flag
    // --bogus leaves the code at 0.
    const auto r = run_cli({help, "extra", "--bogus"});
    EXPECT_EQ(r.code, 0) << help;
    EXPECT_EQ(r.out, cli::kUsage) << help;
    EXPECT_EQ(r.err, "");
  }
  for (const char *version : {"version", "--version"}) {
    const auto r = run_cli({version});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "sorvanta-cli " + cli::version_text() + "\n");
  }
  EXPECT_EQ(cli::version_text(), "0.10.0 (dev build)");
}

TEST(CliDispatch, UsageTextEndsWithOneLineFeed) {
  EXPECT_TRUE(cli::kUsage.starts_with("sorvanta-cli: headless Sorvanta\n\nUSAGE:\n"));
  EXPECT_TRUE(cli::kUsage.ends_with("an error.\n"));
}

TEST(CliDispatch, UnknownCommandsAreUsageErrors) {
  // Command names are matched by exact case, and an empty argument counts as an unknown name
  // rather than as no command.
  for (const char *name : {"Convert", "CONVERT", "-V", "", "frobnicate"}) {
    const auto r = run_cli({name});
    EXPECT_EQ(r.code, 2) << name;
    EXPECT_EQ(r.err, "error: unknown command `" + std::string(name) + "`\n\n" +
                         std::string(cli::kUsage) + "\n");
    EXPECT_EQ(r.out, "");
  }
}

struct FlagCase {
  std::vector<std::string> args;
  int code;
  std::string error; // empty: no usage error expected
};

TEST(CliDispatch, FlagGrammar) {
  // Flags are read from left to right and the first decisive one ends the reading: --help after
  // two files gives the usage text with code 0, but --bogus before --help is an error. A flag's
  // name stops at the equals sign, so --=x is reported as the bare name --.
  const std::vector<FlagCase> cases = {
      {{"convert", "a.png", "b.jpg", "--help"}, 0, ""},
      {{"convert", "--bogus", "--help"}, 2, "unknown flag --bogus for convert"},
      {{"convert", "--tiff-layers=1"}, 2, "--tiff-layers takes no value"},
      {{"convert", "--=x"}, 2, "unknown flag -- for convert"},
      {{"convert", "--"}, 2, "unknown flag -- for convert"},
      {{"convert", "a", "--quality"}, 2, "--quality needs a value"},
      {{"info", "--json"}, 2, "unknown flag --json for info"},
      {{"commands", "--filter"}, 2, "--filter needs a value"},
  };
  for (const auto &c : cases) {
    const auto r = run_cli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.back();
    if (c.error.empty())
      EXPECT_EQ(r.out, cli::kUsage);
    else
      EXPECT_EQ(r.err, usage_error(c.error));
  }
}

// A handler failure is "error: {}" without the usage text, code 1. The positional count is
// checked before anything is read, so these never touch the file system.
TEST(CliDispatch, HandlerFailuresExitOne) {
  // Several rows fix the order of the checks. With one file and --quality 0 the missing file is
  // reported, not the bad quality. -q=5 has a single dash and counts as a positional, which makes
  // three. In --format --help in, the word --help is taken as the value of --format, so no help is
  // shown and one positional remains.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"convert", "only-one.png"}, "convert needs <in> <out>"},
      {{"convert", "only-one.png", "--quality", "0"}, "convert needs <in> <out>"},
      {{"convert", "-q=5", "a=b", "c"}, "convert needs <in> <out>"},
      {{"convert", "--format", "--help", "in"}, "convert needs <in> <out>"},
      {{"info"}, "info needs <file>"},
      {{"info", "a.png", "b.png"}, "info needs <file>"},
      {{"run"}, "run needs exactly one of <file> or --new <json>"},
      {{"run", "a.png", "--new", "{}"}, "run needs exactly one of <file> or --new <json>"},
      {{"run", "a.png", "--quality", "101"},
       "bad --quality `101`: expected a whole number from 1 to 100"},
      {{"batch"}, "batch needs --actions <file>"},
      {{"droplet", "d.vmdroplet"}, "droplet needs at least one input file or folder"},
      {{"run", "--new", "{"},
       "bad --new JSON: parse error at line 1, column 2: syntax error while parsing object key - "
       "unexpected end of input; "
       "expected string literal"},
      {{"run", "--new", "{\"width\": 1e999}"}, "bad --new JSON: number overflow parsing '1e999'"},
      {{"run", "--new", std::string(10000, '[')}, "bad --new JSON: nested deeper than 127 levels"},
      {{"serve", "--automation-read-root="}, "automation read root is empty"},
      {{"serve", "--port", "65536"}, "bad --port `65536`"},
      {{"serve", "--port", "x"}, "bad --port `x`"},
  };
  for (const auto &[args, text] : cases) {
    const auto r = run_cli(args);
    EXPECT_EQ(r.code, 1) << text;
    EXPECT_EQ(r.err, "error: " + text + "\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(CliDispatch, InvalidUnicodeArgumentNamesItsPosition) {
  // The encoding is checked before the command name, or nonsense would be reported instead.
  // Positions count from 1. ED A0 80 encodes a surrogate, which UTF-8 forbids, and each of its
  // three bytes becomes its own U+FFFD.
  const auto r = run_cli({"nonsense", "ok", std::string("bad\xED\xA0\x80") + "x"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(
      r.err,
      "error: argument 3 is not valid Unicode: `bad\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx`\n\n" +
          std::string(cli::kUsage) + "\n");
}

TEST(CliDispatch, LastFlagValueWins) {
  const std::vector<cli::Flag> flags = {
      {"--quality", "80"}, {"--tiff-layers", std::nullopt}, {"--quality", "90"}};
  EXPECT_EQ(cli::last_flag_value(flags, "--quality"), "90");
  // A flag given without a value and a flag not given at all both answer nullopt, so this lookup
  // cannot tell whether a valueless flag is present.
  EXPECT_EQ(cli::last_flag_value(flags, "--tiff-layers"), std::nullopt);
  EXPECT_EQ(cli::last_flag_value(flags, "--format"), std::nullopt);
}

} // namespace
