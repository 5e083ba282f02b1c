// The command line and environment of the editor: options, values, errors and usage.

#include "app/launch_options.hpp"

#include <gtest/gtest.h>

namespace {

// Passes argument lists and made-up environments to the option parser and compares what comes
// back, without starting the editor. The parser doesn't stop at a mistake: it collects error texts
// in the options and puts warnings about raw values in a separate text, and this pair keeps both
// for a test. Environment values are read first, then arguments replace them, while errors already
// collected stay.
struct OptionsRun {
  app::LaunchOptions options;
  std::string immediate;
};

// The environment is empty unless a test passes one, so variables set on the machine can't change
// a result.
OptionsRun parse_options(std::vector<std::string> args, app::LaunchEnvironment env = {}) {
  OptionsRun run;
  run.options = app::parse_launch_options(env, args, run.immediate);
  return run;
}

// Outer spaces and a plus sign are accepted, an inner space is not. 65535 is the last valid port,
// and 65536 must be refused instead of wrapping to 0, which is itself valid.
TEST(LaunchOptions, PortValuesAcceptedAndRefused) {
  struct Case {
    std::string value;
    std::optional<std::uint16_t> port;
  };
  const std::vector<Case> cases = {{"42", 42},
                                   {" 42 ", 42},
                                   {"+42", 42},
                                   {"0", 0},
                                   {"65535", 65535},
                                   {"-1", std::nullopt},
                                   {"65536", std::nullopt},
                                   {"", std::nullopt},
                                   {"+", std::nullopt},
                                   {"4 2", std::nullopt}};
  for (const auto &c : cases) {
    const auto run = parse_options({"--control", c.value});
    EXPECT_EQ(run.options.control_port, c.port) << c.value;
    // A refused value leaves the port unset and adds exactly one error that quotes the value as it
    // was given, even when it is empty.
    if (!c.port) {
      ASSERT_EQ(run.options.errors.size(), 1u) << c.value;
      EXPECT_EQ(run.options.errors[0],
                "--control: `" + c.value +
                    "` is not a valid port (expected a number from 0 to 65535)");
    }
  }
}

TEST(LaunchOptions, UnknownOptionsAndTheirFriends) {
  // The parser doesn't split at an equals sign, so "--control=42" is an unknown option and not
  // port 42. A lone dash is no file name either.
  for (const std::string arg : {"-x", "-", "--frobnicate", "--control=42"}) {
    const auto run = parse_options({arg});
    ASSERT_EQ(run.options.errors.size(), 1u) << arg;
    EXPECT_EQ(run.options.errors[0],
              "unknown option `" + arg + "` (put `--` before a file name that starts with `-`)");
  }
  // macOS may add an argument of this form when it launches an application, so it is skipped
  // without an error.
  EXPECT_TRUE(parse_options({"-psn_0_12345"}).options.errors.empty());
}

// The option takes "--help" as its value before it can be seen as an option. Help therefore stays
// off, and the mistake is reported once, as a bad port.
TEST(LaunchOptions, ValuedOptionTakesTheNextArgumentWhateverItIs) {
  const auto run = parse_options({"--control", "--help"});
  EXPECT_FALSE(run.options.help);
  ASSERT_EQ(run.options.errors.size(), 1u);
  EXPECT_NE(run.options.errors[0].find("`--help` is not a valid port"), std::string::npos);
}

// The separator itself is dropped and the files keep their order. Even an empty argument after it
// counts as a file.
TEST(LaunchOptions, DoubleDashMakesEverythingAFile) {
  const auto run = parse_options({"a.png", "--", "--help", "-x", ""});
  EXPECT_FALSE(run.options.help);
  EXPECT_TRUE(run.options.errors.empty());
  EXPECT_EQ(run.options.files, (std::vector<std::string>{"a.png", "--help", "-x", ""}));
}

// Each option stands last on the line, so there is no next argument to take as its value.
TEST(LaunchOptions, MissingValuesGiveTheirOwnMessages) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"--control", "--control: missing port value (expected `--control <port>`)"},
      {"--control-token",
       "--control-token: missing token value (expected `--control-token <token>`)"},
      {"--control-token-file", "--control-token-file: missing file path value (expected "
                               "`--control-token-file <path>`)"},
      {"--automation-read-root", "--automation-read-root: missing directory value (expected "
                                 "`--automation-read-root <dir>`)"},
      {"--automation-write-root", "--automation-write-root: missing directory value (expected "
                                  "`--automation-write-root <dir>`)"}};
  for (const auto &[option, message] : cases) {
    const auto run = parse_options({option});
    ASSERT_EQ(run.options.errors.size(), 1u) << option;
    EXPECT_EQ(run.options.errors[0], message);
  }
}

// For these options a missing value is a warning, not an error. It goes into the immediate text,
// not the error list.
TEST(LaunchOptions, RawValuesWarnAtOnceAndOnlyApplyToANewProcess) {
  const auto run = parse_options({"--present-mode"});
  EXPECT_TRUE(run.options.errors.empty());
  EXPECT_EQ(run.immediate, "lumivandre: --present-mode: missing or unreadable value; ignored\n");
  // The name is listed even though its value was missing.
  EXPECT_EQ(run.options.new_process_only, std::vector<std::string>{"--present-mode"});
  // Names are kept in order and repeats stay, but values are left out: the "2" appears in
  // frame_latency alone.
  const auto twice = parse_options({"--safe-gpu", "--frame-latency", "2", "--safe-gpu"});
  EXPECT_EQ(twice.options.new_process_only,
            (std::vector<std::string>{"--safe-gpu", "--frame-latency", "--safe-gpu"}));
  // The value stays text here; checking it against 1 to 3 is left to the presentation settings.
  EXPECT_EQ(twice.options.frame_latency, "2");
}

// The byte 0xFF can't occur in UTF-8. The path goes to a list of its own with U+FFFD in place of
// the byte, because that changed name would no longer open the file.
TEST(LaunchOptions, NonUnicodeArgumentsAreFilesShownWithReplacement) {
  const auto run = parse_options({std::string("bad\xff.png")});
  EXPECT_TRUE(run.options.files.empty());
  EXPECT_EQ(run.options.paths_not_unicode, std::vector<std::string>{"bad\xEF\xBF\xBD.png"});
  // In an option's value the same problem is an error, since there is no file to list.
  const auto token = parse_options({"--control-token", std::string("\xfe")});
  ASSERT_EQ(token.options.errors.size(), 1u);
  EXPECT_EQ(token.options.errors[0],
            "--control-token: value is not valid Unicode (`\xEF\xBF\xBD`)");
}

TEST(LaunchOptions, EnvironmentComesFirstAndOptionsReplaceIt) {
  app::LaunchEnvironment env;
  // This adds an error before any argument is read. The valid 7 that follows replaces the port but
  // doesn't withdraw the error.
  env.control_port = "abc";
  const auto bad = parse_options({"--control", "7"}, env);
  EXPECT_EQ(bad.options.errors.size(), 1u) << "an error, once collected, stays";
  // A blank variable counts as unset and gives no port.
  env.control_port = "   ";
  EXPECT_FALSE(parse_options({}, env).options.control_port.has_value());
  // Both the port and the read root are also given as arguments below, so 10 must replace 9 and
  // "/opt" must replace "/env/root".
  env.control_port = "9";
  env.automation_read_root = "/env/root";
  // No argument touches this one, so its value comes straight from the variable: "0" is off and
  // "1" is on.
  env.in_window_menus = "0";
  const auto run = parse_options({"--control", "10", "--automation-read-root", "/opt"}, env);
  EXPECT_EQ(run.options.control_port, 10);
  EXPECT_EQ(run.options.automation_read_root, "/opt");
  EXPECT_FALSE(run.options.in_window_menus);
  env.in_window_menus = "1";
  EXPECT_TRUE(parse_options({}, env).options.in_window_menus);
}

TEST(LaunchOptions, UsageHasTwentyNineLinesAndTheVersionItsBuild) {
  const std::string_view usage = app::usage_text();
  // Counts newlines, so adding or removing a line of the usage text means changing this number
  // too.
  EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 29);
  EXPECT_TRUE(usage.starts_with("Usage: lumivandre [options] [--] [files…]\n\nOpens Sorvanta"));
  EXPECT_TRUE(usage.ends_with("LUMIVANDRE_CONFIG_DIR.\n"));
  EXPECT_EQ(app::version_text(), "0.10.0 (dev build)");
}

} // namespace
