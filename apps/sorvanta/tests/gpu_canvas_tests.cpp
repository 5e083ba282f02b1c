// The GPU canvas in the editor's frames, on an OpenGL 4.5 context (llvmpipe where there is no
// GPU): the picture it draws agrees with the CPU picture within 1/255, documents it cannot take
// go to the CPU with their reason, and a device failure gives it up for the CPU path with the
// status texts the user sees.

#include "chrome_window.hpp"

#include "app/control_inspect.hpp"
#include "app/control_methods.hpp"
#include "app/gpu_canvas.hpp"
#include "window/dialog_window.hpp"
#include "window/document_texture.hpp"

#include "editor_ui/language.hpp"
#include "editor_ui/translate.hpp"
#include "libs/gpu/tests/driver_leaks.hpp"
#include "libs/gpu/tests/gpu_device.hpp"
#include "raster/region.hpp"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <variant>

extern "C" const char *__lsan_default_suppressions() { return gpu_test::kDriverLeakSuppressions; }

namespace {

using nlohmann::json;

// Colour and coverage that vary over the layer, so blending differences show.
doc::Layer canvas_layer(std::uint32_t w, std::uint32_t h, const geom::IntRect &rect, int seed) {
  raster::Surface s = raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
  std::vector<float> px;
  for (std::int32_t y = rect.y0; y < rect.y1; ++y)
    for (std::int32_t x = rect.x0; x < rect.x1; ++x) {
      const float u = float(x) / float(w), v = float(y) / float(h);
      // The ramps are shifted by the seed and wrapped below 1. With seed 2, red starts at 0.26 on
      // the left edge, so no two layers here carry the same colours.
      px.push_back(std::fmod(u + 0.13f * float(seed), 1.0f));
      px.push_back(std::fmod(v + 0.29f * float(seed), 1.0f));
      px.push_back(std::fmod(0.5f * (u + v) + 0.41f * float(seed), 1.0f));
      // The bottom layer, seed 0, is opaque. The others vary between 0.3 and 0.9, so that blending
      // with partial coverage is tested too.
      px.push_back(seed == 0 ? 1.0f : 0.3f + 0.6f * std::fmod(u * v + 0.1f * float(seed), 1.0f));
    }
  // Expects four floats per pixel, row by row, with the right and bottom edges excluded: {20, 10,
  // 160, 80} is 140 by 70 pixels, or 39200 floats.
  raster::write_rect_f32(s, rect, px);
  return doc::new_layer("layer " + std::to_string(seed), doc::RasterContent{std::move(s)});
}

// Three layers over part of the canvas (the rest stays transparent), two of them blended.
doc::Document layered_document() {
  constexpr std::uint32_t w = 160, h = 96;
  doc::Document d =
      doc::new_document("canvas", w, h, color::ColorMode::Rgb, color::SampleFormat::U8);
  // Drops whatever the new document starts with, so that the uncovered part is really transparent.
  // The first layer ends at column 150 and the second covers only rows 10 to 79, which leaves two
  // corners on the right empty.
  d.layers.clear();
  d.layers.push_back(canvas_layer(w, h, {0, 0, 150, 96}, 0));
  d.layers.push_back(canvas_layer(w, h, {20, 10, 160, 80}, 1));
  d.layers.back().blend = color::BlendMode::Multiply;
  d.layers.push_back(canvas_layer(w, h, {40, 0, 120, 96}, 2));
  d.layers.back().blend = color::BlendMode::Screen;
  d.layers.back().opacity = 0.7f;
  return d;
}

std::vector<float> texture_pixels(unsigned texture, std::uint32_t w, std::uint32_t h) {
  std::vector<float> px(std::size_t(w) * h * 4);
  // The size passed is in bytes: 160 by 96 pixels make 61440 floats, or 245760 bytes. The width
  // and height must be those of the texture, which is read by name without being bound.
  glGetTextureImage(texture, 0, GL_RGBA, GL_FLOAT, GLsizei(px.size() * sizeof(float)), px.data());
  return px;
}

// The largest difference in 8-bit steps, colour counted only where a pixel has coverage.
int largest_step(const std::vector<float> &a, const std::vector<float> &b) {
  int largest = 0;
  // Walks whole pixels of the first picture and uses the same indexes in the second, so callers
  // must make sure the sizes agree.
  for (std::size_t i = 0; i + 3 < a.size(); i += 4)
    for (std::size_t c = 0; c < 4; ++c) {
      // Colour without coverage is invisible and may differ freely, but only if both pixels are
      // empty. If just one has coverage, its colour is still compared.
      if (c < 3 && a[i + 3] == 0 && b[i + 3] == 0)
        continue;
      // Both values are rounded before they are subtracted, 0.5 becoming 128. Two nearly equal
      // values on either side of a rounding edge can therefore differ by one step.
      const auto step = [](float v) { return int(std::lround(v * 255)); };
      largest = std::max(largest, std::abs(step(a[i + c]) - step(b[i + c])));
    }
  return largest;
}

bool draw_data_shows(unsigned texture) {
  // Reads the lists of the last rendered ImGui frame, so it is meant to be called after a frame.
  // Before the first one the pointer is null and the answer is false.
  const ImDrawData *data = ImGui::GetDrawData();
  for (int l = 0; data && l < data->CmdListsCount; ++l)
    for (const ImDrawCmd &cmd : data->CmdLists[l]->CmdBuffer)
      if (cmd.TextureId == reinterpret_cast<ImTextureID>(std::uintptr_t(texture)))
        return true;
  return false;
}

json simulate_loss(app::EditorApp &editor, json params) {
  const app::ControlOutcome outcome =
      app::handle_control_request(editor, "ui.gpu.simulateLoss", params);
  // Throws if the request was not answered with an immediate reply, which fails the test.
  return std::get<app::ControlReply>(outcome).reply.json();
}

// A window whose start gave it the GPU canvas, with the layered document open and drawn once.
struct GpuCanvasWindow {
  // Must stay declared before the reference below, which is bound through it while the members are
  // initialised in order.
  app_test::ChromeWindow window;
  app::EditorApp &editor = *window.editor;
  std::uint64_t document = 0;

  explicit GpuCanvasWindow(std::unique_ptr<app::GpuCanvas> canvas) {
    // The canvas has to be in place before the first frame, so that this frame is already drawn
    // with it.
    editor.gpu_canvas = std::move(canvas);
    editor.gpu_status.compositor = "gpu";
    document = open(layered_document());
    window.frame();
  }

  // Opens the document as the active one; its id.
  std::uint64_t open(doc::Document opened) {
    const auto index = engine::add_document(editor.engine, std::move(opened));
    (void)engine::set_active_document(editor.engine, index);
    // Returns the id because textures are kept by id, while an index shifts when an earlier
    // document is closed.
    return editor.engine.documents[index].state->id;
  }
};

// The canvas runs on the OpenGL 4.5 context of the GPU compositor's test device (EGL without a
// display), current on this thread to the process end; that device's back end only holds the
// context, and SDL stays out of the way of this binary's X11 tests.
class GpuCanvasFrames : public ::testing::Test {
protected:
  void SetUp() override {
    GPU_TEST_DEVICE(backend);
    (void)backend;
  }

  static std::unique_ptr<GpuCanvasWindow> gpu_canvas_window() {
    auto made = app::make_window_gpu_canvas();
    if (!made) {
      // The fatal gtest macros need a function that returns void, so the failure is recorded and
      // null returned. Callers have to assert the pointer before using it.
      ADD_FAILURE() << made.error();
      return nullptr;
    }
    return std::make_unique<GpuCanvasWindow>(std::move(*made));
  }
};

TEST_F(GpuCanvasFrames, TheCanvasDrawnOnTheGpuMatchesTheCpuCanvas) {
  const auto made = gpu_canvas_window();
  ASSERT_TRUE(made);
  GpuCanvasWindow &w = *made;
  app::EditorApp &editor = w.editor;
  // Fatal, with the CPU reason as its message, because the texture lookup that follows depends on
  // the GPU having drawn this document.
  ASSERT_TRUE(editor.canvas_drawn_on_gpu) << editor.canvas_cpu_reason.value_or("");
  const app::CanvasTexture &gpu = editor.canvas_textures.at(w.document);
  EXPECT_TRUE(draw_data_shows(gpu.texture)) << "the frame draws the GPU picture";
  EXPECT_EQ(editor.gpu_canvas_document, w.document);
  EXPECT_FALSE(editor.canvas_cpu_reason);

  const doc::Document &document = *editor.engine.documents.front().state;
  // This texture belongs to the test and not to the editor's frames, so it is released by hand
  // after the comparison.
  app::DocumentTexture cpu = app::upload_document(document);
  // Equal sizes are a precondition of the pixel comparison, which indexes both pictures by the
  // length of the first.
  ASSERT_EQ(cpu.width, gpu.width);
  ASSERT_EQ(cpu.height, gpu.height);
  EXPECT_LE(largest_step(texture_pixels(gpu.texture, gpu.width, gpu.height),
                         texture_pixels(cpu.texture, cpu.width, cpu.height)),
            1);
  app::release_texture(cpu);

  // An unchanged document is not composed again; the inspection reports the GPU figures.
  const std::uint64_t refreshes = editor.control_window.refresh.uploads;
  w.window.frame();
  // The counter was read before the extra frame, so an equal value shows that drawing again did
  // not refresh the texture.
  EXPECT_EQ(editor.control_window.refresh.uploads, refreshes);
  const json timings = app::inspect_window_state(editor)["perf"]["timings"];
  EXPECT_EQ(timings["gpu"], true);
  EXPECT_GT(timings["gpuBudgetMb"].get<std::uint64_t>(), 0u);
  EXPECT_TRUE(timings["gpuLayerFit"].is_null());
  EXPECT_GT(timings["gpuUploads"].get<std::uint64_t>(), 0u);

  // The compose's GPU time arrives a few frames later, with the pixels it covered.
  for (int frames = 0; frames < 50 && !editor.gpu_figures.frame; ++frames)
    w.window.frame();
  const json timed = app::inspect_window_state(editor)["perf"]["timings"];
  // The loop gives up after 50 frames, so a timing that never arrives fails here instead of
  // hanging the test.
  ASSERT_TRUE(timed["gpuMs"].is_number()) << timed.dump();
  EXPECT_GE(timed["gpuMs"].get<double>(), 0.0);
  // The pixel count is that of the whole canvas, 160 times 96 or 15360, widened to 64 bits before
  // the multiplication.
  EXPECT_EQ(timed["gpuMsPx"], std::uint64_t{gpu.width} * gpu.height);
}

TEST_F(GpuCanvasFrames, ADocumentBeyondTheLargestTextureIsDrawnOnTheCpu) {
  const auto made = gpu_canvas_window();
  ASSERT_TRUE(made);
  GpuCanvasWindow &w = *made;
  app::EditorApp &editor = w.editor;
  GLint largest = 0;
  // The limit comes from the driver, so the document is one pixel too wide on whatever device runs
  // the test, and the expected message carries the same number.
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  const std::uint64_t wide = w.open(doc::new_document(
      "wide", std::uint32_t(largest) + 1, 1, color::ColorMode::Rgb, color::SampleFormat::U8));
  w.window.frame();
  EXPECT_FALSE(editor.canvas_drawn_on_gpu);
  EXPECT_EQ(
      editor.canvas_cpu_reason,
      fmt::format("the document is larger than the GPU's largest texture ({} pixels)", largest));
  // The picture shown now comes from the window's own texture for this document, not from the GPU
  // canvas textures.
  EXPECT_TRUE(draw_data_shows(w.window.state.shown.at(wide).texture.texture));
  EXPECT_TRUE(editor.gpu_canvas) << "one document the GPU cannot take keeps the canvas";
  (void)engine::set_active_document(editor.engine, 0);
  w.window.frame();
  // Going back to the first document returns to the GPU and clears the reason, which shows that
  // the refusal concerned one document and not the session.
  EXPECT_TRUE(editor.canvas_drawn_on_gpu);
  EXPECT_FALSE(editor.canvas_cpu_reason);
  (void)engine::set_active_document(editor.engine, 1);
  w.window.frame();
  EXPECT_TRUE(editor.canvas_cpu_reason) << "the reason stays with the document";

  // Closing the first document frees its canvas texture.
  ASSERT_TRUE(engine::close_document(editor.engine, 0));
  // The texture is dropped during the next frame, not by the close itself.
  w.window.frame();
  EXPECT_FALSE(editor.canvas_textures.contains(w.document));
}

TEST_F(GpuCanvasFrames, ADocumentOverTheBudgetReportsItsLayerFit) {
  const auto made = gpu_canvas_window();
  ASSERT_TRUE(made);
  GpuCanvasWindow &w = *made;
  app::EditorApp &editor = w.editor;
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  // The canvas texture of the largest document alone fills the default budget.
  const auto side = std::uint32_t(largest);
  doc::Document huge =
      doc::new_document("huge", side, side, color::ColorMode::Rgb, color::SampleFormat::U8);
  huge.layers.clear();
  // The layer holds only 16 pixels, so practically all the memory asked for is that of the canvas
  // itself.
  huge.layers.push_back(canvas_layer(side, side, {0, 0, 4, 4}, 1));
  // Called directly, without opening the document or drawing a frame, so no CPU picture of this
  // size has to be made.
  EXPECT_EQ(app::gpu_canvas_texture(editor, huge), nullptr);
  // The reason is tested for presence first, because reading an empty optional would be undefined.
  EXPECT_TRUE(editor.canvas_cpu_reason &&
              editor.canvas_cpu_reason->starts_with("the document needs "));
  const json fit = app::inspect_window_state(editor)["perf"]["timings"]["gpuLayerFit"];
  EXPECT_EQ(fit["doc"], huge.id);
  EXPECT_EQ(fit["budget"], editor.gpu_canvas->budget_bytes());
  EXPECT_GT(fit["needed"].get<std::uint64_t>(), fit["budget"].get<std::uint64_t>());
  // An entry for the document exists, or the lookup would throw, but its texture is 0, the name
  // OpenGL never gives to a real texture.
  EXPECT_EQ(editor.canvas_textures.at(huge.id).texture, 0u)
      << "no texture is made for a document the GPU cannot take";
}

TEST_F(GpuCanvasFrames, ASimulatedFailureLeavesTheCanvasToTheCpuForTheSession) {
  // The status texts are translated, so the language is pinned while they are compared with
  // English ones.
  const ui::LanguageScope english_only(ui::english());
  struct Case {
    json params;
    std::string lost;
    std::string status;
  };
  for (const Case &c : {Case{json::object(), "GPU device lost: simulated (ui.gpu.simulateLoss)",
                             "GPU device was lost; using the CPU renderer."},
                        Case{{{"error", true}},
                             "GPU error: simulated error (ui.gpu.simulateLoss)",
                             "GPU error; using the CPU renderer."}}) {
    SCOPED_TRACE(c.lost);
    // Each case needs a new window, because a failure takes the canvas away from the editor for
    // good.
    const auto made = gpu_canvas_window();
    ASSERT_TRUE(made);
    GpuCanvasWindow &w = *made;
    app::EditorApp &editor = w.editor;
    ASSERT_TRUE(editor.canvas_drawn_on_gpu);

    // No frame is drawn between this call and the checks below, so the request itself must drop
    // the canvas, empty its textures and set the texts.
    const json first = simulate_loss(editor, c.params);
    ASSERT_EQ(first["ok"], true) << first.dump();
    EXPECT_EQ(first["result"]["wasActive"], true);
    EXPECT_EQ(first["result"]["gpuInfo"]["canvas"], "cpu");
    EXPECT_EQ(first["result"]["gpuInfo"]["lost"], c.lost);
    EXPECT_FALSE(editor.gpu_canvas);
    EXPECT_TRUE(editor.canvas_textures.empty());
    EXPECT_FALSE(editor.gpu_canvas_document);
    EXPECT_FALSE(editor.canvas_drawn_on_gpu);
    EXPECT_EQ(editor.status_message, c.status);
    EXPECT_TRUE(editor.status_is_error);
    EXPECT_EQ(editor.gpu_unavailable_reason, c.lost);
    EXPECT_EQ(editor.canvas_cpu_reason, c.lost);
    EXPECT_EQ(ui::gpu_status_lines(app::gpu_info_of(editor.gpu_status)).back(),
              "This session: " + c.lost);

    // The next frame draws the CPU picture; a second failure finds no canvas to lose.
    w.window.frame();
    const auto &shown = w.window.state.shown.at(w.document);
    EXPECT_NE(shown.texture.texture, 0u);
    EXPECT_TRUE(draw_data_shows(shown.texture.texture));
    // Asks for a plain loss in both rounds. In the second round the first failure was an error,
    // and its text must stay: a later report does not replace the reason the canvas was given up.
    const json second = simulate_loss(editor, json::object());
    EXPECT_EQ(second["result"]["wasActive"], false);
    EXPECT_EQ(second["result"]["gpuInfo"]["lost"], c.lost);
    EXPECT_EQ(editor.status_message, c.status);
    const json timings = app::inspect_window_state(editor)["perf"]["timings"];
    EXPECT_EQ(timings["gpu"], false);
    // The inspection gives the same text as the status, so a client can see why the CPU is
    // drawing.
    EXPECT_EQ(timings["gpuFallback"], c.lost);
  }
}

// Stands in for the GPU canvas where the start decides whether to make one.
struct StandInCanvas final : app::GpuCanvas {
  std::optional<ui::DeviceEvent> failure() const override { return std::nullopt; }
  void release(const ui::DeviceEvent &) override {}
  app::GpuCanvasDraw draw(const doc::Document &, app::CanvasTexture &) override { return {}; }
  void forget(app::CanvasTexture &) override {}
  void record(const ui::DeviceEvent &) override {}
  std::optional<app::GpuFrameTime> take_frame_time() override { return std::nullopt; }
  // Three GiB, 3221225472 bytes, which the inspection reports as 3072 MB. The shift is done in 64
  // bits because the result does not fit a 32-bit int.
  std::uint64_t budget_bytes() const override { return std::uint64_t{3} << 30; }
};

TEST(GpuCanvasStart, TheCanvasIsMadeOnlyWhereTheLaunchAllowsIt) {
  struct Case {
    app::RenderingMode mode;
    app::GpuBackend plan;
    bool allowed;
    std::optional<std::string> failure; // what the factory answers
    bool made;
    // The default lets the cases that are not about the adapter leave it out.
    std::string device_type = "other"; // the window's adapter
  };
  using app::GpuBackend;
  using app::RenderingMode;
  // The first case allows everything. The next three each withdraw one permission: the rendering
  // mode, the planned back end, then the launch flag. The fifth has the factory fail and the last
  // has a software adapter, which wins even over an explicit GPU mode.
  for (const Case &c :
       {Case{RenderingMode::Auto, GpuBackend::Auto, true, std::nullopt, true},
        Case{RenderingMode::Cpu, GpuBackend::Auto, true, std::nullopt, false},
        Case{RenderingMode::Auto, GpuBackend::Cpu, true, std::nullopt, false},
        Case{RenderingMode::Auto, GpuBackend::Auto, false, std::nullopt, false},
        Case{RenderingMode::Gpu, GpuBackend::Auto, true,
             "OpenGL 4.5 is not available on the window's context (version 3.3)", false},
        Case{RenderingMode::Gpu, GpuBackend::Auto, true, std::nullopt, false, "cpu"}}) {
    app::AppLaunch launch;
    launch.rendering_mode = c.mode;
    launch.plan.backend = c.plan;
    launch.gpu_canvas_allowed = c.allowed;
    // Counts the calls to the factory, so a canvas that was made and then thrown away would not
    // pass for one that was never asked for.
    int asked = 0;
    app::CreationContext context;
    context.adapter = app::gpu_startup::AdapterInfo{};
    context.adapter->device_type = c.device_type;
    context.gpu_canvas = [&]() -> std::expected<std::unique_ptr<app::GpuCanvas>, std::string> {
      ++asked;
      if (c.failure)
        return std::unexpected(*c.failure);
      return std::make_unique<StandInCanvas>();
    };
    const auto editor = app::create_app(std::move(launch), context);
    // Worked out from the case and not from the launch, which has been moved into the editor by
    // now.
    const bool wanted = c.mode != RenderingMode::Cpu && c.plan != GpuBackend::Cpu && c.allowed &&
                        c.device_type != "cpu";
    EXPECT_EQ(asked, wanted ? 1 : 0);
    EXPECT_EQ(editor->gpu_canvas != nullptr, c.made);
    EXPECT_EQ(editor->gpu_status.compositor, c.made ? "gpu" : "cpu");
    // Holds the factory's own text without a prefix, and stays empty if the factory was not asked.
    EXPECT_EQ(editor->gpu_unavailable_reason, c.failure);
    // Only a failed factory or a software adapter leaves a message. Turning the GPU off by mode,
    // plan or launch flag is a choice and leaves it empty.
    std::optional<std::string> fallback;
    if (c.failure)
      fallback = "GPU canvas initialization failed: " + *c.failure;
    else if (c.device_type == "cpu")
      fallback = "No compatible hardware graphics adapter; using software graphics.";
    EXPECT_EQ(editor->run_fallback, fallback);
    EXPECT_EQ(app::inspect_window_state(*editor)["perf"]["timings"]["gpuBudgetMb"],
              c.made ? 3072u : 0u);
  }
}

TEST(GpuCanvasStart, AFaultWhileTheCanvasIsMadeLeavesTheCpuCanvas) {
  app::AppLaunch launch;
  launch.gpu_canvas_allowed = true;
  app::CreationContext context;
  context.adapter = app::gpu_startup::AdapterInfo{};
  // Any type but "cpu" would do; the factory must be reached for its exception to matter.
  context.adapter->device_type = "discreteGpu";
  context.gpu_canvas = []() -> std::expected<std::unique_ptr<app::GpuCanvas>, std::string> {
    // Thrown instead of returned as an error. Creating the app must still succeed, and the
    // exception's text ends up behind the same prefix as an ordinary failure.
    throw std::runtime_error("shader compiler crashed");
  };
  const auto editor = app::create_app(std::move(launch), context);
  EXPECT_EQ(editor->gpu_canvas, nullptr);
  EXPECT_EQ(editor->gpu_status.compositor, "cpu");
  EXPECT_EQ(editor->run_fallback, "GPU canvas initialization failed: shader compiler crashed");
}

} // namespace
