// The log filter, the logger's line format and memory, and the log files with their locks.

#include "app/app_logger.hpp"
#include "app/log_file.hpp"
#include "startup_test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

using app::LogFilter;
using app::LogLevel;

// Follows a log record from the filter, which decides by level and name, through the logger, which
// formats and echoes it, to the file. Lines logged before a file is open are held in memory and
// written when open_log_file attaches one. That function also picks the file name and rotates
// older logs. A logger holds its file while it lives, so two live loggers in a test act as two
// running processes, and one that goes out of scope acts as a process that has ended.
TEST(LogFilter, ParsesTheStandardVariable) {
  const LogFilter blank = LogFilter::parse(std::string("   "));
  EXPECT_EQ(blank.default_level, LogLevel::Warn);
  EXPECT_EQ(blank.directives, (std::vector<app::LogDirective>{{"lumivandre*", LogLevel::Info}}));
  const LogFilter debug = LogFilter::parse(std::string("debug"));
  EXPECT_EQ(debug.default_level, LogLevel::Debug);
  EXPECT_TRUE(debug.directives.empty());
  // A bare level sets the default, so " info " becomes Info after trimming. "=warn" has no name
  // and "x=loud" no known level, so both are dropped. A bare name such as "word" gets Trace.
  const LogFilter mixed = LogFilter::parse(std::string("engine=trace, info ,=warn,x=loud,word"));
  EXPECT_EQ(mixed.default_level, LogLevel::Info);
  EXPECT_EQ(mixed.directives, (std::vector<app::LogDirective>{{"engine", LogLevel::Trace},
                                                              {"word", LogLevel::Trace}}));
}

TEST(LogFilter, MatchesNamesStarsAndChildren) {
  // A plain name covers itself and what follows it after "::", but not a longer name that merely
  // begins the same way; that takes the star.
  const LogFilter plain = LogFilter::parse(std::string("off,lumivandre=info"));
  EXPECT_TRUE(plain.enabled(LogLevel::Info, "lumivandre"));
  EXPECT_TRUE(plain.enabled(LogLevel::Info, "lumivandre::gpu"));
  EXPECT_FALSE(plain.enabled(LogLevel::Info, "lumivandre_engine"));
  const LogFilter star = LogFilter::parse(std::string("off,lumivandre*=info"));
  EXPECT_TRUE(star.enabled(LogLevel::Info, "lumivandre_engine"));
  // Without the variable the result is the same as for a blank one: Warn in general, Info for
  // names starting with "lumivandre".
  const LogFilter defaults = LogFilter::parse(std::nullopt);
  EXPECT_FALSE(defaults.enabled(LogLevel::Info, "sorvanta"));
  EXPECT_TRUE(defaults.enabled(LogLevel::Warn, "sorvanta::gpu_startup"));
  // The longest matching name decides, so "a=trace" doesn't open "a::b" to Trace although it comes
  // after the first "a::b". Order counts between equal names alone, where debug replaces error.
  const LogFilter longest = LogFilter::parse(std::string("a::b=error,a=trace,a::b=debug"));
  EXPECT_TRUE(longest.enabled(LogLevel::Debug, "a::b::c")) << "the later of two equal names";
  EXPECT_FALSE(longest.enabled(LogLevel::Trace, "a::b"));
}

TEST(AppLogger, LineFormat) {
  // A fixed time, so the whole line can be compared, including the milliseconds and the level
  // padded to five characters.
  const auto time =
      std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'123));
  EXPECT_EQ(app::format_log_line(time, LogLevel::Warn, "main", "sorvanta", "hello"),
            "2023-11-14T22:13:20.123Z WARN  [main] sorvanta: hello\n");
  // Times before 1970 are written as the start of 1970, so the stamp keeps its width and never
  // shows a negative part.
  const auto before = std::chrono::system_clock::time_point(-std::chrono::hours(5));
  EXPECT_TRUE(app::format_log_line(before, LogLevel::Info, "?", "t", "m")
                  .starts_with("1970-01-01T00:00:00.000Z INFO "));
}

TEST(AppLogger, KeepsTheFirst512LinesAndCountsTheRest) {
  const auto folder = startup_test::fresh_folder("logs");
  std::string echoed;
  app::AppLogger logger(LogFilter::parse(std::string("trace")),
                        [&](std::string_view line) { echoed += line; });
  // The messages already end in a newline. The count of 600 below shows that the logger doesn't
  // add a second one.
  for (int i = 0; i < 600; ++i)
    logger.log(LogLevel::Info, "t", "line " + std::to_string(i) + "\n");
  EXPECT_EQ(logger.pending_lines(), 512u);
  EXPECT_EQ(std::count(echoed.begin(), echoed.end(), '\n'), 600) << "one line per message";
  const auto path = app::open_log_file(logger, folder, 4242);
  ASSERT_TRUE(path);
  const std::string text = startup_test::read_text(*path);
  EXPECT_NE(text.find("line 511\n"), std::string::npos);
  EXPECT_EQ(text.find("line 512\n"), std::string::npos);
  EXPECT_NE(text.find("\n88 earlier log lines were dropped before the log file was opened\n"),
            std::string::npos);
  EXPECT_NE(text.find("Sorvanta 0.10.0 (dev build), log file "), std::string::npos);
}

TEST(AppLogger, StopsAtItsCap) {
  const auto folder = startup_test::fresh_folder("logs");
  app::AppLogger logger(LogFilter::parse(std::string("trace")), [](std::string_view) {});
  const auto path = app::open_log_file(logger, folder, 1);
  ASSERT_TRUE(path);
  // Leaves room for 200 more bytes, which the next record of over 300 can't fit into.
  logger.set_cap(startup_test::read_text(*path).size() + 200);
  logger.log(LogLevel::Info, "t", std::string(300, 'x'));
  // Reaching the cap is final: this short record must not appear after the closing notice, or the
  // notice would be untrue.
  logger.log(LogLevel::Info, "t", "after");
  const std::string text = startup_test::read_text(*path);
  EXPECT_TRUE(text.ends_with("later records go to standard error only\n"));
  EXPECT_EQ(text.find("after"), std::string::npos);
}

TEST(LogFile, SecondWriterGetsItsOwnLogAndLaterStartsRotate) {
  const auto folder = startup_test::fresh_folder("logs");
  const auto quiet = [](std::string_view) {};
  app::AppLogger first(LogFilter::parse(std::string("trace")), quiet);
  EXPECT_EQ(app::open_log_file(first, folder, 100), folder / "lumivandre.log");
  // The first logger is still alive and holds the main log, so this one gets a file named after
  // its process number. The main log isn't renamed, because its writer is still using it.
  app::AppLogger second(LogFilter::parse(std::string("trace")), quiet);
  EXPECT_EQ(app::open_log_file(second, folder, 200), folder / "lumivandre-200.log");
  EXPECT_FALSE(std::filesystem::exists(folder / "lumivandre.1.log")) << "no rotation";
  // Stale per-process logs beyond the newest two go when the next process sets up.
  for (std::uint32_t pid : {300u, 301u, 302u})
    startup_test::write_text(folder / ("lumivandre-" + std::to_string(pid) + ".log"), "old");
  app::AppLogger third(LogFilter::parse(std::string("trace")), quiet);
  (void)app::open_log_file(third, folder, 400);
  // Counts the files left and doesn't ask which, as the three were written almost at once.
  int kept = 0;
  for (std::uint32_t pid : {300u, 301u, 302u})
    kept += std::filesystem::exists(folder / ("lumivandre-" + std::to_string(pid) + ".log"));
  EXPECT_EQ(kept, 2);
  EXPECT_TRUE(std::filesystem::exists(folder / "lumivandre-200.log"))
      << "its writer still holds it";
}

TEST(LogFile, MainLogRotatesTwoGenerations) {
  const auto folder = startup_test::fresh_folder("logs");
  const auto quiet = [](std::string_view) {};
  // The logger ends with each round and releases the main log, so the next round may rotate it.
  // "one" moves to .1 in the second round and to .2 in the third.
  for (const char *generation : {"one", "two", "three"}) {
    app::AppLogger logger(LogFilter::parse(std::string("trace")), quiet);
    ASSERT_TRUE(app::open_log_file(logger, folder, 1));
    logger.log(LogLevel::Info, "t", generation);
  }
  EXPECT_NE(startup_test::read_text(folder / "lumivandre.log").find("three"), std::string::npos);
  EXPECT_NE(startup_test::read_text(folder / "lumivandre.1.log").find("two"), std::string::npos);
  EXPECT_NE(startup_test::read_text(folder / "lumivandre.2.log").find("one"), std::string::npos);
}

TEST(LogFile, UnwritableFolderLeavesOnlyStandardError) {
  const auto folder = startup_test::fresh_folder("logs");
  // A folder can't be created below a regular file, whatever rights the user has, so this fails
  // for root too.
  startup_test::write_text(folder / "file", "not a folder");
  std::string echoed;
  app::AppLogger logger(LogFilter::parse(std::string("trace")),
                        [&](std::string_view line) { echoed += line; });
  // The failure is returned and not thrown, and the logger goes on working: its warning reaches
  // the echo.
  EXPECT_FALSE(app::open_log_file(logger, folder / "file" / "logs", 1));
  EXPECT_NE(echoed.find("WARN  [main] sorvanta: no log file: "), std::string::npos);
}

} // namespace
