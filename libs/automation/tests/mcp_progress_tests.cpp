#include "automation/automation_roots.hpp"
#include "engine/document_entry.hpp"
#include "engine/video_frames.hpp"
#include "mcp/progress.hpp"
#include "mcp/render_video.hpp"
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
  const Json result = automation::forward_progress(
      reporting({{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}), Json("tok"), fast.context);
  EXPECT_EQ(text_of(result), R"({"frames":6})");
  EXPECT_EQ(fast.progress, (std::vector<double>{0, 5}));
  EXPECT_EQ(fast.totals, (std::vector<double>{5, 5}));

  Forwarded one_frame; // (0, 1) after the frame never raises the count
  (void)automation::forward_progress(reporting({{0, 1}, {0, 1}, {1, 1}}), Json("tok"),
                                     one_frame.context);
  EXPECT_EQ(one_frame.progress, (std::vector<double>{0, 1}));

  Forwarded slow;
  (void)automation::forward_progress(
      reporting({{0, 2}, {1, 2}, {2, 2}}, std::chrono::milliseconds(120)), Json("tok"),
      slow.context);
  EXPECT_EQ(slow.progress, (std::vector<double>{0, 1, 2}));
}

TEST(McpProgress, NoTokenOrCancelledSendsNothing) {
  Forwarded untokened;
  const Json result =
      automation::forward_progress(reporting({{0, 1}, {1, 1}}), std::nullopt, untokened.context);
  EXPECT_EQ(text_of(result), R"({"frames":2})");
  EXPECT_TRUE(untokened.progress.empty());

  Forwarded cancelled;
  auto flag = std::make_shared<std::atomic<bool>>(true);
  cancelled.context.cancelled = flag;
  bool seen = true;
  (void)automation::forward_progress(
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
  EXPECT_EQ(text_of(call(server, "command_run", run)), "no active document");
  EXPECT_TRUE(std::filesystem::is_empty(out.path / "frames"));
}

struct RenderVideoFixture : ::testing::Test {
  mcp_test::TempDir out{"sorvanta-render-out"};
  automation::HeadlessSession session;

  // A 3-frame timeline over a document whose name gives the base name.
  void SetUp() override {
    auto roots = automation::AutomationRoots::open(std::nullopt, out.path.string());
    session = automation::new_headless_session(automation::FileAccess::rooted(
        std::make_shared<const automation::AutomationRoots>(std::move(*roots))));
    doc::Document document =
        doc::new_document("Clip.psd", 8, 6, color::ColorMode::Rgb, color::SampleFormat::U8);
    document.timeline = doc::Timeline{30, 0.1, 0, 0, 0.1};
    session.engine.documents.push_back(engine::new_document_entry(
        std::make_shared<const doc::Document>(std::move(document)), std::nullopt));
    session.engine.active_document = 0;
  }
  std::vector<std::string> files(const char *dir) const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(out.path / dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(RenderVideoFixture, EveryFrameBecomesAFileWithItsProgress) {
  auto channel = std::make_shared<automation::ProgressChannel>();
  automation::ProgressReporter reporter(channel, nullptr);
  const auto rendered =
      automation::headless_render_video(session, Json{{"dir", "v"}, {"format", "png"}}, reporter);
  ASSERT_TRUE(rendered) << rendered.error().display();
  EXPECT_EQ(*rendered, (Json{{"dir", "v"}, {"frames", 3}}));
  EXPECT_EQ(files("v"),
            (std::vector<std::string>{"Clip_0000.png", "Clip_0001.png", "Clip_0002.png"}));
  std::vector<std::uint64_t> done;
  for (const auto &report : channel->reports) {
    EXPECT_EQ(report.total, 3u);
    done.push_back(report.done);
  }
  EXPECT_EQ(done, (std::vector<std::uint64_t>{0, 1, 2, 3}));

  // Cancelled before the first frame: nothing is left; a second run meets the files it made.
  auto cancelled = std::make_shared<std::atomic<bool>>(true);
  automation::ProgressReporter stopped(nullptr, cancelled);
  const auto stop = automation::headless_render_video(session, Json{{"dir", "w"}}, stopped);
  ASSERT_FALSE(stop);
  EXPECT_EQ(stop.error().display(), "render cancelled");
  EXPECT_TRUE(files("w").empty());
  automation::ProgressReporter again(nullptr, nullptr);
  const auto repeat = automation::headless_render_video(session, Json{{"dir", "v"}}, again);
  ASSERT_FALSE(repeat);
  EXPECT_TRUE(repeat.error().display().find("AlreadyExists") != std::string::npos)
      << repeat.error().display();
  EXPECT_EQ(files("v").size(), 3u);
  const auto gif =
      automation::headless_render_video(session, Json{{"dir", "g"}, {"format", "GIF"}}, again);
  ASSERT_FALSE(gif);
  EXPECT_EQ(gif.error().display(), "command `file.export.renderVideo` is not available right now: "
                                   "this command is not part of this build yet");
}

} // namespace

namespace {

raster::Surface filled_surface(float value) {
  const color::PixelFormat gray{color::ColorMode::Grayscale, color::SampleFormat::U8, false};
  const float values[] = {value};
  return raster::new_surface_filled(gray, values);
}

TEST(VideoFrames, StoreAndLoadFollowGroupsAndClampToTheLastFrame) {
  doc::Layer video = doc::new_layer("clip", doc::RasterContent{filled_surface(0.5f)});
  video.video =
      doc::LayerVideo{{filled_surface(0), filled_surface(1)}, std::nullopt, "", 30, false};
  doc::Layer group = doc::new_layer("g", doc::GroupContent{{}, true, std::nullopt});
  doc::children_of(group)->push_back(video);
  std::vector<doc::Layer> layers{group, doc::new_layer("plain", doc::RasterContent{})};

  engine::video_store_frame(layers, 7); // past the end: the last frame
  const auto &stored = doc::children_of(layers[0])->front();
  EXPECT_EQ(stored.video->frames[1].default_pixel, filled_surface(0.5f).default_pixel);
  engine::video_load_frame(layers, 0);
  EXPECT_EQ(std::get<doc::RasterContent>(doc::children_of(layers[0])->front().content)
                .surface.default_pixel,
            filled_surface(0).default_pixel);
  EXPECT_FALSE(layers[1].video.has_value());
}

} // namespace
