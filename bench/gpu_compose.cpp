// links: gpu compose doc raster TBB::tbb
// The GPU compositor (OpenGL 4.5 compute; llvmpipe where there is no GPU) on the 20-layer
// 6000 x 4000 document of compose_render.cpp, beside the CPU compositor on the same document:
// composited with the chunks left on the device (as the canvas uses them) and read back into
// an image (as a flat export would). And the pass plan of a 200-layer document with masks,
// clipping and groups.
#include "gpu/compositor.hpp"
#include "gpu/gl_backend.hpp"
#include "gpu/plan_document.hpp"

#include "compose/render_entry.hpp"
#include "doc/mask.hpp"
#include "raster/region.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using color::BlendMode;

constexpr std::int32_t kW = 6000, kH = 4000;
constexpr color::PixelFormat kRgba8{color::ColorMode::Rgb, color::SampleFormat::U8, true};

doc::Layer bench_layer(int i, BlendMode mode, std::int32_t w, std::int32_t h) {
  raster::Surface s = raster::new_surface(kRgba8);
  const float v = static_cast<float>(i % 20) / 20;
  const std::vector<float> px{v, 1 - v, 0.5f, 0.4f + 0.6f * (i % 3) / 2.0f};
  raster::fill_rect(s, {(i * 97) % 600, (i * 53) % 400, w - (i * 31) % 500, h}, px);
  doc::Layer l = doc::new_layer("l", doc::RasterContent{s});
  l.blend = mode;
  l.opacity = 0.9f;
  return l;
}

doc::Mask stripes(std::int32_t w, std::int32_t h) {
  doc::Mask mask = doc::new_mask_reveal_all();
  for (std::int32_t x = 0; x < w; x += 8) {
    const float v = static_cast<float>(x % 1000) / 1000;
    raster::fill_rect(mask.surface, {x, 0, x + 8, h}, {&v, 1});
  }
  return mask;
}

// The document of compose_render.cpp's blended, masked case.
doc::Document twenty_layers() {
  doc::Document d =
      doc::new_document("bench", kW, kH, color::ColorMode::Rgb, color::SampleFormat::U8);
  const doc::Mask mask = stripes(kW, kH);
  const BlendMode modes[] = {BlendMode::Multiply,  BlendMode::Screen,     BlendMode::Overlay,
                             BlendMode::SoftLight, BlendMode::Darken,     BlendMode::Difference,
                             BlendMode::Color,     BlendMode::LinearDodge};
  for (int i = 0; i < 20; ++i) {
    doc::Layer l = bench_layer(i, i > 0 ? modes[i % 8] : BlendMode::Normal, kW, kH);
    if (i % 4 == 1)
      l.mask = mask;
    d.layers.push_back(std::move(l));
  }
  return d;
}

struct Device {
  std::unique_ptr<gpu::Backend> backend;
  std::unique_ptr<gpu::GpuCompositor> compositor;
};

Device &device() {
  static Device d = [] {
    Device made;
    if (auto backend = gpu::create_gl_backend()) {
      made.backend = std::move(*backend);
      if (auto compositor = gpu::GpuCompositor::create(*made.backend))
        made.compositor = std::move(*compositor);
    }
    return made;
  }();
  return d;
}

const doc::Document &bench_document() {
  static const doc::Document d = twenty_layers();
  return d;
}

void BM_CpuCompositor(benchmark::State &state) {
  for (auto _ : state) {
    compose::RgbaImage image = compose::render_document_full(bench_document());
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kW} * kH);
}

void BM_GpuCompositorOnDevice(benchmark::State &state) {
  Device &d = device();
  if (!d.compositor) {
    state.SkipWithError("no EGL device");
    return;
  }
  for (auto _ : state) {
    auto stats =
        d.compositor->compose(bench_document(), {0, 0, kW, kH},
                              [](gpu::Backend &, gpu::TextureId, const geom::IntRect &) {});
    (void)d.backend->poll(gpu::PollMode::WaitAll);
    if (!stats)
      state.SkipWithError(stats.error().text.c_str());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kW} * kH);
}

void BM_GpuCompositorReadBack(benchmark::State &state) {
  Device &d = device();
  if (!d.compositor) {
    state.SkipWithError("no EGL device");
    return;
  }
  for (auto _ : state) {
    auto image =
        gpu::render_document_gpu(*d.compositor, *d.backend, bench_document(), {0, 0, kW, kH});
    if (!image)
      state.SkipWithError(image.error().text.c_str());
    else
      benchmark::DoNotOptimize(image->pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kW} * kH);
}

// An edit of one 256 x 256 tile of one layer between composes of the whole document, as a brush
// stroke between frames: the layer texture cache writes the changed tile alone.
void BM_GpuComposeAfterOneTileEdit(benchmark::State &state) {
  Device &d = device();
  if (!d.compositor) {
    state.SkipWithError("no EGL device");
    return;
  }
  doc::Document edited = bench_document();
  // Within the layer budget, so what the cache keeps stays between composes.
  edited.layers.resize(4);
  const auto sink = [](gpu::Backend &, gpu::TextureId, const geom::IntRect &) {};
  (void)d.compositor->compose(edited, {0, 0, kW, kH}, sink);
  auto &surface = std::get<doc::RasterContent>(edited.layers[2].content).surface;
  float v = 0;
  std::uint64_t uploaded = 0;
  for (auto _ : state) {
    v = v > 0.9f ? 0 : v + 0.1f;
    const float px[] = {v, v, v, 1};
    raster::fill_rect(surface, {1000, 1000, 1010, 1010}, px);
    auto stats = d.compositor->compose(edited, {0, 0, kW, kH}, sink);
    (void)d.backend->poll(gpu::PollMode::WaitAll);
    if (!stats)
      state.SkipWithError(stats.error().text.c_str());
    else
      uploaded += stats->tiles_uploaded;
  }
  state.counters["tiles_uploaded"] =
      benchmark::Counter(static_cast<double>(uploaded), benchmark::Counter::kAvgIterations);
}

// 200 layers: every fifth masked, every seventh clipped to the one below, groups of ten.
doc::Document two_hundred_layers() {
  doc::Document d =
      doc::new_document("plan", 2000, 2000, color::ColorMode::Rgb, color::SampleFormat::U8);
  const doc::Mask mask = stripes(2000, 2000);
  for (int g = 0; g < 20; ++g) {
    doc::GroupContent group;
    for (int i = 0; i < 10; ++i) {
      const int n = g * 10 + i;
      doc::Layer l = bench_layer(n, n % 3 ? BlendMode::Multiply : BlendMode::Normal, 2000, 2000);
      if (n % 5 == 0)
        l.mask = mask;
      l.clipped = n % 7 == 0 && i > 0;
      group.children.push_back(std::move(l));
    }
    doc::Layer layer = doc::new_layer("group", std::move(group));
    layer.blend = g % 2 ? BlendMode::PassThrough : BlendMode::Normal;
    d.layers.push_back(std::move(layer));
  }
  return d;
}

void BM_PassPlan200Layers(benchmark::State &state) {
  const doc::Document d = two_hundred_layers();
  for (auto _ : state) {
    auto plan = gpu::plan::plan_document(d);
    benchmark::DoNotOptimize(plan);
  }
}

BENCHMARK(BM_CpuCompositor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GpuCompositorOnDevice)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GpuCompositorReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GpuComposeAfterOneTileEdit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PassPlan200Layers)->Unit(benchmark::kMicrosecond);

} // namespace
