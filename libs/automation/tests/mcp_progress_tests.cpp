#include "mcp/progress.hpp"
#include "mcp_test_support.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using mcp_test::call;
using mcp_test::Json;
using mcp_test::text_of;

struct Forwarded {
  std::vector<double> progress;
  std::vector<double> totals;
  automation::RequestContext context;

  Forwarded() {
    context.notify = [this](const Json &note) {
      EXPECT_EQ(note["method"], "notifications/progress");
      EXPECT_EQ(note["params"]["progressToken"], "tok");
      progress.push_back(note["params"]["progress"].get<double>());
      totals.push_back(note["params"]["total"].get<double>());
    };
  }
};

automation::ProgressRun reporting(std::vector<std::pair<int, int>> reports,
                                  std::chrono::milliseconds pause = {}) {
  return [reports,
          pause](automation::ProgressReporter &reporter) -> automation::AutomationResult<Json> {
    for (const auto &[done, total] : reports) {
      (void)reporter.report(static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(total));
      std::this_thread::sleep_for(pause);
    }
    return Json{{"frames", reports.size()}};
  };
}

TEST(McpProgress, RisingReportsAtMostEveryHundredMilliseconds) {
  Forwarded fast;
  const Json result = automation::run_with_progress(
      reporting({{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}), Json("tok"), fast.context);
  EXPECT_EQ(text_of(result), R"({"frames":6})");
  EXPECT_EQ(fast.progress, (std::vector<double>{0, 5}));
  EXPECT_EQ(fast.totals, (std::vector<double>{5, 5}));

  Forwarded one_frame; // (0, 1) after the frame never raises the count
  (void)automation::run_with_progress(reporting({{0, 1}, {0, 1}, {1, 1}}), Json("tok"),
                                      one_frame.context);
  EXPECT_EQ(one_frame.progress, (std::vector<double>{0, 1}));

  Forwarded slow;
  (void)automation::run_with_progress(
      reporting({{0, 2}, {1, 2}, {2, 2}}, std::chrono::milliseconds(120)), Json("tok"),
      slow.context);
  EXPECT_EQ(slow.progress, (std::vector<double>{0, 1, 2}));
}

TEST(McpProgress, NoTokenOrCancelledSendsNothing) {
  Forwarded untokened;
  const Json result =
      automation::run_with_progress(reporting({{0, 1}, {1, 1}}), std::nullopt, untokened.context);
  EXPECT_EQ(text_of(result), R"({"frames":2})");
  EXPECT_TRUE(untokened.progress.empty());

  Forwarded cancelled;
  auto flag = std::make_shared<std::atomic<bool>>(true);
  cancelled.context.cancelled = flag;
  bool seen = true;
  (void)automation::run_with_progress(
      [&](automation::ProgressReporter &reporter) -> automation::AutomationResult<Json> {
        seen = reporter.report(0, 3);
        return std::unexpected(automation::AutomationError::message("render cancelled"));
      },
      Json("tok"), cancelled.context);
  EXPECT_FALSE(seen);
  EXPECT_TRUE(cancelled.progress.empty());

  EXPECT_EQ(automation::progress_token(Json{{"_meta", {{"progressToken", 7}}}}), Json(7));
  EXPECT_EQ(automation::progress_token(Json{{"_meta", {{"progressToken", 1.5}}}}), std::nullopt);
}

TEST(McpProgress, RenderVideoRunChecks) {
  mcp_test::TempDir out("sorvanta-mcp-video");
  const Json run{{"id", "file.export.renderVideo"}, {"params", {{"dir", "frames"}}}};
  EXPECT_EQ(text_of(call(mcp_test::headless_server(), "command_run", run)),
            "automation filesystem access is not granted: write authority is absent");
  const auto server = mcp_test::headless_server(std::nullopt, out.path.string());
  EXPECT_EQ(text_of(call(server, "command_run", Json{{"id", "file.export.renderVideo"}})),
            "renderVideo needs `dir`");
  EXPECT_EQ(text_of(call(server, "command_run", run)),
            "rendering video frames beneath the automation write root is not part of this build "
            "yet");
  EXPECT_TRUE(std::filesystem::is_directory(out.path / "frames"));
}

} // namespace
