// links: gpu compose doc raster TBB::tbb
// Layer effects on the GPU compositor (llvmpipe where there is no GPU) beside the CPU
// compositor: a 2000 x 1500 document whose 1200 x 900 layer carries a drop shadow, an outer
// glow, a centred stroke and a chiselled bevel. Composited with its effect maps built afresh
// (a new layer id each time: shape, distance fields and every map), after a one-tile edit, and
// with the maps kept from the previous compose.
#include "gpu/compositor.hpp"
#include "gpu/gl_backend.hpp"

#include "compose/render_entry.hpp"
#include "raster/region.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr std::int32_t kW = 2000, kH = 1500;

doc::Document styled_document() {
  doc::Document d = doc::new_document("fx", kW, kH, color::ColorMode::Rgb, color::SampleFormat::U8);
  raster::Surface s = raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
  const float px[] = {0.8f, 0.4f, 0.2f, 1};
  raster::fill_rect(s, {400, 300, 1600, 1200}, px);
  doc::Layer layer = doc::new_layer("styled", doc::RasterContent{std::move(s)});
  doc::DropShadow shadow;
  shadow.fx.distance = 12;
  shadow.fx.size = 16;
  shadow.fx.spread = 0.1f;
  doc::OuterGlow glow;
  glow.fx.size = 20;
  glow.fx.paint = color::Color{color::ColorMode::Rgb, {1, 0.9f, 0.4f, 0}, 1};
  doc::Stroke stroke;
  stroke.fx.size = 6;
  stroke.fx.position = doc::StrokePosition::Center;
  stroke.fx.paint = color::Color{color::ColorMode::Rgb, {0.1f, 0.1f, 0.6f, 0}, 1};
  doc::BevelEmboss bevel;
  bevel.fx.technique = doc::BevelTechnique::ChiselHard;
  bevel.fx.size = 10;
  bevel.fx.altitude = 30;
  layer.effects.items = {shadow, glow, stroke, bevel};
  d.layers.push_back(std::move(layer));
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

void compose_on_device(benchmark::State &state, Device &d, const doc::Document &document) {
  auto stats = d.compositor->compose(document, {0, 0, kW, kH},
                                     [](gpu::Backend &, gpu::TextureId, const geom::IntRect &) {});
  (void)d.backend->poll(gpu::PollMode::WaitAll);
  if (!stats)
    state.SkipWithError(stats.error().text.c_str());
}

void BM_CpuEffects(benchmark::State &state) {
  doc::Document document = styled_document();
  for (auto _ : state) {
    document.layers[0].id = doc::new_layer("", doc::RasterContent{}).id; // no cached effects
    compose::RgbaImage image = compose::render_document_full(document);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kW} * kH);
}

void BM_GpuEffectsBuiltAfresh(benchmark::State &state) {
  Device &d = device();
  if (!d.compositor) {
    state.SkipWithError("no EGL device");
    return;
  }
  doc::Document document = styled_document();
  for (auto _ : state) {
    document.layers[0].id = doc::new_layer("", doc::RasterContent{}).id;
    compose_on_device(state, d, document);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kW} * kH);
}

void BM_GpuEffectsAfterATileEdit(benchmark::State &state) {
  Device &d = device();
  if (!d.compositor) {
    state.SkipWithError("no EGL device");
    return;
  }
  doc::Document document = styled_document();
  compose_on_device(state, d, document);
  float v = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const doc::Document before = document; // the old tile stays shared, so the edit copies it
    const float dab[] = {v, 0.5f, 0.5f, 1};
    v = v > 0.5f ? 0 : v + 0.1f;
    raster::fill_rect(std::get<doc::RasterContent>(document.layers[0].content).surface,
                      {1590, 700, 1610, 720}, dab);
    state.ResumeTiming();
    compose_on_device(state, d, document);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kW} * kH);
}

void BM_GpuEffectsKept(benchmark::State &state) {
  Device &d = device();
  if (!d.compositor) {
    state.SkipWithError("no EGL device");
    return;
  }
  const doc::Document document = styled_document();
  compose_on_device(state, d, document);
  for (auto _ : state)
    compose_on_device(state, d, document);
  state.SetItemsProcessed(state.iterations() * std::int64_t{kW} * kH);
}

BENCHMARK(BM_CpuEffects)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GpuEffectsBuiltAfresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GpuEffectsAfterATileEdit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GpuEffectsKept)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
