/*
 * Drives progress forwarding and video rendering end to end and checks the notifications and files
 * that come out. The forwarding tests pass a scripted run to `forward_progress` and read the
 * notifications back from a recording context. The rendering tests put a document into a headless
 * session, call `headless_render_video` with a reporter, then list, reopen or decode what was
 * written under a temporary directory. There, reports are read straight from a `ProgressChannel`,
 * so the time limit on notifications plays no part. The last test works on layers in memory,
 * without a session or files.
 */
#include "automation/automation_roots.hpp"
#include "engine/document_entry.hpp"
#include "engine/video_frames.hpp"
#include "mcp/progress.hpp"
#include "mcp/render_video.hpp"
#include "mcp_test_support.hpp"

#include "codecs/gif.hpp"
#include "format/open_bundle.hpp"
#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

using mcp_test::call;
using mcp_test::Json;
using mcp_test::text_of;

// Records notifications as two parallel lists, so entry i of `progress` belongs to entry i of
// `totals`. The `notify` callback captures `this`, so an instance has to stay where it was built:
// a copied or moved one would still write into the old object.
struct Forwarded {
  std::vector<double> progress;
  std::vector<double> totals;
  automation::RequestContext context;

  Forwarded() {
    context.notify = [this](const Json &note) {
      EXPECT_EQ(note["method"], "notifications/progress");
      // Callers have to pass the token "tok", or this expectation fails inside the callback.
      EXPECT_EQ(note["params"]["progressToken"], "tok");
      progress.push_back(note["params"]["progress"].get<double>());
      totals.push_back(note["params"]["total"].get<double>());
    };
  }
};

// Builds a run that plays back (done, total) pairs. The pairs are captured by value because the
// returned callable outlives this function's parameter. The result counts the pairs and not the
// last `done`, so six reports ending at 5 of 5 give {"frames":6}.
automation::ProgressRun reporting(std::vector<std::pair<int, int>> reports,
                                  std::chrono::milliseconds pause = {}) {
  return [reports,
          pause](automation::ProgressReporter &reporter) -> automation::AutomationResult<Json> {
    // The return value of `report` is dropped, so a scripted run plays to its end even when it is
    // told to stop.
    for (const auto &[done, total] : reports) {
      (void)reporter.report(static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(total));
      // The pause follows each report, the last one included. With the default of zero the reports
      // come practically at once, well inside one interval of the limiter.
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
  // Six reports without a pause share one interval: 0 goes out first, 1 to 4 are held back, and
  // the closing 5 of 5 still arrives although the interval has not passed.
  EXPECT_EQ(fast.progress, (std::vector<double>{0, 5}));
  EXPECT_EQ(fast.totals, (std::vector<double>{5, 5}));

  Forwarded one_frame; // (0, 1) after the frame never raises the count
  (void)automation::forward_progress(reporting({{0, 1}, {0, 1}, {1, 1}}), Json("tok"),
                                     one_frame.context);
  EXPECT_EQ(one_frame.progress, (std::vector<double>{0, 1}));

  // A pause of 120 ms is longer than the 100 ms interval, so the middle report gets through as
  // well. A pause below 100 ms would make this expectation fail.
  Forwarded slow;
  (void)automation::forward_progress(
      reporting({{0, 2}, {1, 2}, {2, 2}}, std::chrono::milliseconds(120)), Json("tok"),
      slow.context);
  EXPECT_EQ(slow.progress, (std::vector<double>{0, 1, 2}));
}

// Silence has two causes here. Without a token the run still does its work and returns its result;
// with the cancel flag set, `report` also answers false, which is how a run learns that it should
// stop.
TEST(McpProgress, NoTokenOrCancelledSendsNothing) {
  Forwarded untokened;
  const Json result =
      automation::forward_progress(reporting({{0, 1}, {1, 1}}), std::nullopt, untokened.context);
  EXPECT_EQ(text_of(result), R"({"frames":2})");
  EXPECT_TRUE(untokened.progress.empty());

  Forwarded cancelled;
  auto flag = std::make_shared<std::atomic<bool>>(true);
  cancelled.context.cancelled = flag;
  // Starts as true so that the later false can only come from `report`, which proves that the run
  // was entered.
  bool seen = true;
  (void)automation::forward_progress(
      [&](automation::ProgressReporter &reporter) -> automation::AutomationResult<Json> {
        seen = reporter.report(0, 3);
        return std::unexpected(automation::AutomationError::message("render cancelled"));
      },
      Json("tok"), cancelled.context);
  EXPECT_FALSE(seen);
  EXPECT_TRUE(cancelled.progress.empty());

  // An integer token keeps its JSON type, so 7 comes back as a number and not as "7". A fractional
  // number is not accepted as a token and counts as none.
  EXPECT_EQ(automation::progress_token(Json{{"_meta", {{"progressToken", 7}}}}), Json(7));
  EXPECT_EQ(automation::progress_token(Json{{"_meta", {{"progressToken", 1.5}}}}), std::nullopt);
}

// Pins the order of the checks: write authority first, then the `dir` parameter, then the active
// document. Each call fails at a later point than the one before it.
TEST(McpProgress, RenderVideoRunChecks) {
  mcp_test::TempDir out("sorvanta-mcp-video");
  const Json run{{"id", "file.export.renderVideo"}, {"params", {{"dir", "frames"}}}};
  EXPECT_EQ(text_of(call(mcp_test::headless_server(), "command_run", run)),
            "automation filesystem access is not granted: write authority is absent");
  const auto server = mcp_test::headless_server(std::nullopt, out.path.string());
  EXPECT_EQ(text_of(call(server, "command_run", Json{{"id", "file.export.renderVideo"}})),
            "renderVideo needs `dir`");
  EXPECT_EQ(text_of(call(server, "command_run", run)), "no active document");
  // `is_empty` throws for a path that does not exist, so this line also shows that the output
  // directory is created before the missing document is noticed.
  EXPECT_TRUE(std::filesystem::is_empty(out.path / "frames"));
}

// Gives each test a session that may write under `out` and has no read root. Members are destroyed
// in reverse order, so the session is gone before the directory is removed.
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
    // 30 frames per second over 0.1 seconds make the 3 frames that the tests below count on.
    document.timeline = doc::Timeline{30, 0.1, 0, 0, 0.1};
    // The entry holds a pointer to a const document, so tests that need different content replace
    // the pointer instead of editing the document in place.
    session.engine.documents.push_back(engine::new_document_entry(
        std::make_shared<const doc::Document>(std::move(document)), std::nullopt));
    // Without an active index the render calls would stop at "no active document".
    session.engine.active_document = 0;
  }
  // Sorted because directory iteration has no defined order. A missing directory throws, so an
  // empty list means that the directory exists and holds nothing.
  std::vector<std::string> files(const char *dir) const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(out.path / dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Three runs on one session: a full one, one cancelled from the start, and one that meets existing
// files. The first has to come first, since the third depends on the files it leaves in `v`.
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
  // One report of 0 opens the run and one follows for each frame, so 3 frames give 4 reports, each
  // with the same total.
  EXPECT_EQ(done, (std::vector<std::uint64_t>{0, 1, 2, 3}));

  // Cancelled before the first frame: nothing is left; a second run meets the files it made.
  auto cancelled = std::make_shared<std::atomic<bool>>(true);
  // With no channel the reports go nowhere; the reporter serves here just to carry the cancel
  // flag.
  automation::ProgressReporter stopped(nullptr, cancelled);
  const auto stop = automation::headless_render_video(session, Json{{"dir", "w"}}, stopped);
  ASSERT_FALSE(stop);
  EXPECT_EQ(stop.error().display(), "render cancelled");
  EXPECT_TRUE(files("w").empty());
  automation::ProgressReporter again(nullptr, nullptr);
  // `format` is left out, yet the run collides with the PNG files of the first one, so PNG is what
  // an absent format means.
  const auto repeat = automation::headless_render_video(session, Json{{"dir", "v"}}, again);
  ASSERT_FALSE(repeat);
  EXPECT_TRUE(repeat.error().display().find("AlreadyExists") != std::string::npos)
      << repeat.error().display();
  // The failed run neither removes nor adds files: the three from the first run are still there.
  EXPECT_EQ(files("v").size(), 3u);
}

TEST_F(RenderVideoFixture, VelmarFramesAreNamedAfterTheirFiles) {
  automation::ProgressReporter reporter(nullptr, nullptr);
  const auto rendered = automation::headless_render_video(
      session, Json{{"dir", "n"}, {"format", "velmar"}}, reporter);
  ASSERT_TRUE(rendered) << rendered.error().display();
  // The first and the last frame stand for the row. Each file is reopened to show that the stored
  // document name is the file name with its extension, not the source's "Clip.psd".
  for (const char *file : {"Clip_0000.velmar", "Clip_0002.velmar"}) {
    auto reopened = format::open_bundle(out.path / "n" / file);
    ASSERT_TRUE(reopened) << file << ": " << reopened.error().display();
    EXPECT_EQ(reopened->name, file);
  }
}

// Three frames of a video layer, red, green and blue, at `fps`.
void give_video_layer(automation::HeadlessSession &session, float fps, double duration) {
  // Works on a copy, since the stored document is const; the last line swaps the new one in.
  // `SetUp` must already have placed a document at index 0.
  doc::Document document = *session.engine.documents[0].state;
  const color::PixelFormat rgba{color::ColorMode::Rgb, color::SampleFormat::U8, true};
  std::vector<raster::Surface> frames;
  for (const auto &colour : {std::array<float, 4>{1, 0, 0, 1}, std::array<float, 4>{0, 1, 0, 1},
                             std::array<float, 4>{0, 0, 1, 1}}) {
    raster::Surface surface = raster::new_surface(rgba);
    raster::fill_rect(surface, {0, 0, 8, 3}, colour); // the lower half stays transparent
    frames.push_back(std::move(surface));
  }
  // `frames[0]` is copied into the layer's content here, before the next line moves the whole
  // vector away. Swapping the two lines would read from a moved-from vector.
  doc::Layer video = doc::new_layer("clip", doc::RasterContent{frames[0]});
  video.video = doc::LayerVideo{std::move(frames), std::nullopt, "", fps, false};
  document.layers = {std::move(video)};
  // The frame count follows from rate times duration: 10 frames per second over 0.3 seconds match
  // the three surfaces.
  document.timeline = doc::Timeline{fps, duration, 0, 0, duration};
  session.engine.documents[0].state = std::make_shared<const doc::Document>(std::move(document));
}

// "%T" is the frame delay in hundredths of a second, as ImageMagick reads the file.
std::string identify_delays(const std::filesystem::path &gif) {
  // The single quotes keep a path with spaces in one piece. Error output is merged into the text,
  // so a failing `identify` shows its message in the comparison instead of an empty string.
  const std::string command = "identify -format '%T %w %h,' '" + gif.string() + "' 2>&1";
  std::string text;
  // If the pipe cannot be opened, the result is an empty string, which fails the comparison in the
  // caller.
  if (FILE *pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
      text += buffer;
    ::pclose(pipe);
  }
  return text;
}

// The GIF path writes one file for the whole run, so the result names `file` where the
// frame-per-file formats name `dir`. The upper-case "GIF" shows that the format name is matched
// without regard to case.
TEST_F(RenderVideoFixture, AnAnimatedGifHoldsEveryFrameWithItsDelay) {
  give_video_layer(session, 10, 0.3);
  auto channel = std::make_shared<automation::ProgressChannel>();
  automation::ProgressReporter reporter(channel, nullptr);
  const auto rendered =
      automation::headless_render_video(session, Json{{"dir", "g"}, {"format", "GIF"}}, reporter);
  ASSERT_TRUE(rendered) << rendered.error().display();
  EXPECT_EQ(*rendered, (Json{{"file", "g/Clip.gif"}, {"frames", 3}}));
  EXPECT_EQ(files("g"), (std::vector<std::string>{"Clip.gif"}));
  std::vector<std::uint64_t> done;
  for (const auto &report : channel->reports)
    done.push_back(report.done);
  // The 2 appears twice here, while the PNG run above reports 0, 1, 2, 3. Code that reads the
  // channel directly must accept a count that stays the same.
  EXPECT_EQ(done, (std::vector<std::uint64_t>{0, 1, 2, 2, 3}));

  std::ifstream in(out.path / "g" / "Clip.gif", std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto frames = codecs::decode_gif_frames(bytes, {});
  ASSERT_TRUE(frames) << frames.error().display();
  ASSERT_EQ(frames->size(), 3u);
  const std::array<std::uint8_t, 3> colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto &samples = (*frames)[i].image.samples;
    // 10 frames per second last 100 ms each, which the file stores as 10 hundredths of a second.
    EXPECT_EQ((*frames)[i].delay_ms, 100u) << i;
    EXPECT_EQ(std::vector<std::uint8_t>(samples.begin(), samples.begin() + 4),
              (std::vector<std::uint8_t>{colours[i][0], colours[i][1], colours[i][2], 255}))
        << i;
    // With 8 pixels per row and 4 samples per pixel, 4 * (8 * 5) + 3 = 163 is the alpha of the
    // first pixel in row 5, the last row.
    EXPECT_EQ(samples[4 * (8 * 5) + 3], 0) << i; // a pixel of the transparent half
  }
  // The outside tool gives a second opinion on the file and may be absent. The skip stands at the
  // end so that the checks with the project's own decoder have run by then.
  if (std::system("command -v identify > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "ImageMagick's identify is not installed";
  EXPECT_EQ(identify_delays(out.path / "g" / "Clip.gif"), "10 8 6,10 8 6,10 8 6,");
}

TEST_F(RenderVideoFixture, GifDelaysFollowTheFrameRate) {
  struct Case {
    float fps;
    double duration;
    std::uint32_t delay_ms;
  };
  // A rate of 0 or NaN gives the same 30 ms as 30 frames per second, where 33.3 ms becomes 3
  // hundredths. At 1000 the delay would be 1 ms and is raised to one hundredth, 10 ms. At 0.001 it
  // would be 1,000,000 ms and stops at 65535 hundredths, the largest 16-bit value. Some durations,
  // such as 0.01 × 50 = 0.5, cover less than a frame and still yield one.
  const Case cases[] = {{0, 1, 30},        {std::nanf(""), 1, 30}, {0.01f, 50, 100000},
                        {1000, 0.001, 10}, {30, 0.03, 30},         {0.001f, 500, 655350}};
  int n = 0;
  for (const Case &c : cases) {
    give_video_layer(session, c.fps, c.duration);
    // All cases write the same name, Clip.gif, so each gets a directory of its own, d0 to d5.
    const std::string dir = "d" + std::to_string(n++);
    automation::ProgressReporter quiet(nullptr, nullptr);
    ASSERT_TRUE(
        automation::headless_render_video(session, Json{{"dir", dir}, {"format", "gif"}}, quiet))
        << c.fps;
    std::ifstream in(out.path / dir / "Clip.gif", std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto frames = codecs::decode_gif_frames(bytes, {});
    // The emptiness check protects `front()` below, which is undefined on an empty vector.
    ASSERT_TRUE(frames && !frames->empty()) << c.fps;
    EXPECT_EQ(frames->front().delay_ms, c.delay_ms) << c.fps;
  }
}

// 10000 × 10000 is 100,000,000 pixels, above the limit of 67,108,864, which equals 8192 × 8192.
// The output directory has been made by the time of the refusal, but nothing is in it.
TEST_F(RenderVideoFixture, AGifCanvasTooLargeFailsBeforeRendering) {
  doc::Document huge =
      doc::new_document("Big.psd", 10000, 10000, color::ColorMode::Rgb, color::SampleFormat::U8);
  session.engine.documents[0].state = std::make_shared<const doc::Document>(std::move(huge));
  automation::ProgressReporter quiet(nullptr, nullptr);
  const auto rendered =
      automation::headless_render_video(session, Json{{"dir", "big"}, {"format", "gif"}}, quiet);
  ASSERT_FALSE(rendered);
  EXPECT_EQ(rendered.error().display(), "10000 × 10000 is too large to render as an animated GIF "
                                        "(limit 67108864 pixels per frame)");
  EXPECT_TRUE(files("big").empty());
}

} // namespace

namespace {

// Makes a surface that can be told apart by its `default_pixel` alone, so the test below compares
// single pixels instead of whole images. One value is enough because grayscale without alpha has
// one channel.
raster::Surface filled_surface(float value) {
  const color::PixelFormat gray{color::ColorMode::Grayscale, color::SampleFormat::U8, false};
  const float values[] = {value};
  return raster::new_surface_filled(gray, values);
}

// Storing copies the layer's current content into a frame, and loading copies a frame back into
// the content. Both take the whole layer list and have to find the video layer inside the group by
// themselves.
TEST(VideoFrames, StoreAndLoadFollowGroupsAndClampToTheLastFrame) {
  doc::Layer video = doc::new_layer("clip", doc::RasterContent{filled_surface(0.5f)});
  video.video =
      doc::LayerVideo{{filled_surface(0), filled_surface(1)}, std::nullopt, "", 30, false};
  doc::Layer group = doc::new_layer("g", doc::GroupContent{{}, true, std::nullopt});
  doc::children_of(group)->push_back(video);
  // The group was copied into this list, so results must be read through `layers[0]`; `video` and
  // `group` keep their old values.
  std::vector<doc::Layer> layers{group, doc::new_layer("plain", doc::RasterContent{})};

  engine::video_store_frame(layers, 7); // past the end: the last frame
  const auto &stored = doc::children_of(layers[0])->front();
  // Index 7 is clamped to 1, the last of two frames, whose value changes from 1 to the layer's
  // 0.5.
  EXPECT_EQ(stored.video->frames[1].default_pixel, filled_surface(0.5f).default_pixel);
  engine::video_load_frame(layers, 0);
  EXPECT_EQ(std::get<doc::RasterContent>(doc::children_of(layers[0])->front().content)
                .surface.default_pixel,
            filled_surface(0).default_pixel);
  // A layer without video passes through both calls without gaining one.
  EXPECT_FALSE(layers[1].video.has_value());
}

} // namespace
