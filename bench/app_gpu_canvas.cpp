// links: app gpu epoxy
// One canvas frame of a 1600 x 1000 document of 20 layers, on the GPU canvas (composed into its
// texture, waited for) and on the CPU path (composed, encoded and uploaded as the window's CPU
// picture), each after an edit of the document, so both compose the whole picture again. The
// GPU side runs on whatever OpenGL 4.5 device EGL offers here (llvmpipe without a GPU, where
// the compute passes run on the CPU and are far slower than the CPU compositor).
#include "../apps/sorvanta/src/window/document_texture.hpp"
#include "app/gpu_canvas.hpp"
#include "gpu/gl_backend.hpp"

#include "raster/region.hpp"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <vector>

namespace {

constexpr std::int32_t kW = 1600, kH = 1000;

doc::Document twenty_layers() {
  doc::Document d =
      doc::new_document("bench", kW, kH, color::ColorMode::Rgb, color::SampleFormat::U8);
  d.layers.clear();
  for (int i = 0; i < 20; ++i) {
    raster::Surface s = raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
    const float v = static_cast<float>(i) / 20;
    const std::vector<float> px{v, 1 - v, 0.5f, 0.4f + 0.6f * float(i % 3) / 2.0f};
    raster::fill_rect(s, {(i * 97) % 300, (i * 53) % 200, kW - (i * 31) % 250, kH}, px);
    doc::Layer layer = doc::new_layer("l", doc::RasterContent{std::move(s)});
    layer.blend = i % 4 == 1 ? color::BlendMode::Multiply : color::BlendMode::Normal;
    d.layers.push_back(std::move(layer));
  }
  return d;
}

// The context the canvas runs on stays current for the whole process.
gpu::Backend *bench_context() {
  static std::unique_ptr<gpu::Backend> context = [] {
    auto made = gpu::create_gl_backend();
    return made ? std::move(*made) : nullptr;
  }();
  return context.get();
}

// An edit: the top layer's opacity, so every frame composes a changed document.
void touch(doc::Document &document, int frame) {
  document.layers.back().opacity = 0.5f + 0.25f * float(frame % 2);
}

void BM_GpuCanvasFrame(benchmark::State &state) {
  if (bench_context() == nullptr) {
    state.SkipWithError("no OpenGL 4.5 device");
    return;
  }
  auto canvas = app::make_window_gpu_canvas();
  if (!canvas) {
    state.SkipWithError(canvas.error().c_str());
    return;
  }
  doc::Document document = twenty_layers();
  app::CanvasTexture texture;
  int frame = 0;
  std::uint64_t uploads = 0;
  for (auto _ : state) {
    touch(document, ++frame);
    const app::GpuCanvasDraw drawn = (*canvas)->draw(document, texture);
    glFinish();
    if (drawn.cpu_reason) {
      state.SkipWithError(drawn.cpu_reason->c_str());
      break;
    }
    uploads += drawn.tiles_uploaded;
  }
  state.counters["tile_uploads"] = double(uploads);
  (*canvas)->forget(texture);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_GpuCanvasFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpuCanvasFrame(benchmark::State &state) {
  if (bench_context() == nullptr) {
    state.SkipWithError("no OpenGL context for the upload");
    return;
  }
  doc::Document document = twenty_layers();
  int frame = 0;
  for (auto _ : state) {
    touch(document, ++frame);
    app::DocumentTexture texture = app::upload_document(document);
    glFinish();
    app::release_texture(texture);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_CpuCanvasFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
