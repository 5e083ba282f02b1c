// The application creation: GPU status and fallback texts, the start-up notices, the notice
// rule and the completion action.

#include "app/app_launch.hpp"
#include "app/cursor.hpp"
#include "app/editor_app.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A launch with nothing special about it, so that each test changes just the setting it is about.
app::AppLaunch plain_launch() {
  app::AppLaunch launch;
  launch.presentation_summary = "autovsync, latency default";
  return launch;
}

// Sets a variable for the length of a scope. The end of the scope unsets it and doesn't bring back
// an earlier value. Only the pointer to the name is kept, so the name must outlive the guard, as a
// literal does.
struct EnvGuard {
  const char *name;
  explicit EnvGuard(const char *variable, const char *value) : name(variable) {
    ::setenv(variable, value, 1);
  }
  ~EnvGuard() { ::unsetenv(name); }
};

TEST(CreateApp, FallbackTextsJoinAndTheFailureVariableWins) {
  auto launch = plain_launch();
  // The plan's reason comes first and the adapter's note second, joined by a full stop and a
  // space.
  launch.plan.reason = "the previous start didn't finish on vulkan; using dx12";
  launch.adapter_note->note = "a note";
  auto app = app::create_app(std::move(launch), {});
  EXPECT_EQ(app->gpu_status.fallback,
            "the previous start didn't finish on vulkan; using dx12. a note");
  EXPECT_EQ(app->run_fallback, app->gpu_status.fallback) << "no GPU painter: the CPU draws";
  EXPECT_EQ(app->gpu_status.compositor, "cpu");
  EXPECT_EQ(app->timings["gpuSentinel"].size(), 1u);

  EnvGuard failure("LUMIVANDRE_GPU_STARTUP_FAILURE", "");
  auto relaunched = plain_launch();
  relaunched.plan.reason = "reason";
  // The variable wins by being set at all: its empty text replaces "reason", and the result is an
  // empty string, not an absent one.
  EXPECT_EQ(app::create_app(std::move(relaunched), {})->run_fallback, "");
}

TEST(CreateApp, SoftwareAdapterWithTheCpuModeSaysNothing) {
  auto launch = plain_launch();
  // With the CPU chosen on purpose a software adapter is no fallback, so both texts stay absent.
  // The second launch has the same adapter but keeps the default mode, and there it is reported.
  launch.rendering_mode = app::RenderingMode::Cpu;
  auto app = app::create_app(std::move(launch),
                             {app::gpu_startup::AdapterInfo{"llvmpipe", "gl", "cpu", "", ""}, {}});
  EXPECT_FALSE(app->gpu_status.fallback);
  EXPECT_FALSE(app->run_fallback);
  auto automatic = app::create_app(
      plain_launch(), {app::gpu_startup::AdapterInfo{"llvmpipe", "gl", "cpu", "", ""}, {}});
  EXPECT_EQ(automatic->gpu_status.fallback,
            "No compatible hardware graphics adapter; using software graphics.");
  EXPECT_EQ(automatic->gpu_status.adapter_name, "llvmpipe");
}

TEST(CreateApp, SwitchesCountByPresence) {
  // The value "0" still switches background jobs off, because only the variable's presence counts.
  EnvGuard inline_jobs("LUMIVANDRE_INLINE_JOBS", "0");
  EXPECT_FALSE(app::create_app(plain_launch(), {})->background_jobs);
}

TEST(CreateApp, StrokeTraceTargets) {
  struct Case {
    const char *text;
    app::StrokeTrace trace;
  };
  // A few exact words switch the trace off or on without a file; any other text is taken as a file
  // name. Letter case matters, so "OFF" turns the trace on and writes to a file of that name.
  const std::vector<Case> cases = {
      {"0", {}},
      {"off", {}},
      {"false", {}},
      {"1", {true, std::nullopt}},
      {"on", {true, std::nullopt}},
      {"true", {true, std::nullopt}},
      {"stderr", {true, std::nullopt}},
      {"strokes.csv", {true, "strokes.csv"}},
      {"OFF", {true, "OFF"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(app::stroke_trace_from_text(c.text), c.trace) << c.text;
  auto launch = plain_launch();
  launch.stroke_trace = "/tmp/t.csv";
  EXPECT_EQ(app::create_app(std::move(launch), {})->stroke_trace,
            (app::StrokeTrace{true, "/tmp/t.csv"}));
  EXPECT_FALSE(app::create_app(plain_launch(), {})->stroke_trace.enabled);
}

TEST(CreateApp, UnreadablePathsShareOneNotice) {
  auto launch = plain_launch();
  launch.unreadable_paths = {"a\xEF\xBF\xBD.png", "b\xEF\xBF\xBD.png"};
  launch.open_paths = {"/does/not/exist.png"};
  auto app = app::create_app(std::move(launch), {});
  // The file that fails to open gets its own notice, and the two unreadable paths share the one
  // after it, with a line for each.
  ASSERT_EQ(app->notices.size(), 2u);
  EXPECT_TRUE(app->notices[0].lines[0].starts_with("Couldn't open exist.png: "));
  EXPECT_EQ(app->notices[1].title, "Could not open");
  EXPECT_EQ(
      app->notices[1].lines,
      (std::vector<std::string>{
          "a\xEF\xBF\xBD.png: the path is not valid Unicode; rename the file and open it again.",
          "b\xEF\xBF\xBD.png: the path is not valid Unicode; rename the file and open it again."}));
}

TEST(CreateApp, NoticeRuleDropsTheOldestWithoutADismissKey) {
  std::vector<app::Notice> notices;
  for (std::uint64_t id = 0; id < 3; ++id)
    app::push_notice(
        notices, {id, "t", {}, id == 0 ? std::optional<std::string>("keep") : std::nullopt, false});
  // The list holds three, so the fourth notice pushes one out. Notice 0 is the oldest but has a
  // dismiss key, so notice 1 goes and 0, 2 and 3 remain.
  app::push_notice(notices, {3, "t", {}, std::nullopt, false});
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0].id, 0u);
  EXPECT_EQ(notices[1].id, 2u);
  std::vector<app::Notice> keyed;
  for (std::uint64_t id = 0; id < 4; ++id)
    app::push_notice(keyed, {id, "t", {}, "k", false});
  // When all the notices have a key, the oldest goes after all: 0 is dropped and 1 comes first.
  EXPECT_EQ(keyed.front().id, 1u);
}

TEST(CreateApp, CompletionRunsOnceFromTheThirdFrame) {
  auto launch = plain_launch();
  launch.plan = {app::GpuBackend::Cpu, std::nullopt, std::nullopt, true};
  auto app = app::create_app(std::move(launch), {});
  ASSERT_TRUE(app->startup_completion);
  app->frame_counter = 2;
  app::poll_startup_completion(*app);
  EXPECT_TRUE(app->startup_completion) << "not before the third frame";
  app->frame_counter = 3;
  app::poll_startup_completion(*app);
  // Running the action also clears it, so later polls find nothing left to run.
  EXPECT_FALSE(app->startup_completion);
}

} // namespace

namespace {

TEST(PointerPosition, PhysicalOffsetInPoints) {
  // The pointer is in pixels while the window's origin is already in points, so only the pointer
  // is divided by the scale: 400 / 1.5 - 66.67 = 200 and 350 / 1.5 - 33.33 = 200.
  const auto [x, y] = app::pointer_in_points(400, 350, 100.0f / 1.5f, 50.0f / 1.5f, 1.5f);
  EXPECT_NEAR(x, 200.0f, 1e-3);
  EXPECT_NEAR(y, 200.0f, 1e-3);
  EXPECT_LT(app::pointer_in_points(-10, 0, 0, 0, 1).first, 0) << "left of the window";
}

} // namespace
