// links: compose doc raster TBB::tbb
// A 6000 x 4000 RGBA8 document of 20 layers composited on all cores, in pixels per second, beside
// one memcpy pass over the bytes the rendering writes: plain Normal layers, the same with masks
// on every fourth layer, and blended layers with masks; and the plain document flattened into an
// 8-bit surface, as a flat save does.
#include "compose/merged.hpp"
#include "compose/reduced.hpp"
#include "compose/render_entry.hpp"

#include "doc/mask.hpp"
#include "raster/region.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using color::BlendMode;

constexpr std::int32_t kW = 6000, kH = 4000;
constexpr color::PixelFormat kRgba8{color::ColorMode::Rgb, color::SampleFormat::U8, true};

doc::Layer layer(int i, BlendMode mode) {
  raster::Surface s = raster::new_surface(kRgba8);
  const float v = static_cast<float>(i) / 20;
  const std::vector<float> px{v, 1 - v, 0.5f, 0.4f + 0.6f * (i % 3) / 2.0f};
  raster::fill_rect(s, {(i * 97) % 600, (i * 53) % 400, kW - (i * 31) % 500, kH}, px);
  doc::Layer l = doc::new_layer("l", doc::RasterContent{s});
  l.blend = mode;
  l.opacity = 0.9f;
  return l;
}

doc::Document document(bool blended, bool masked) {
  doc::Document d =
      doc::new_document("bench", kW, kH, color::ColorMode::Rgb, color::SampleFormat::U8);
  doc::Mask mask = doc::new_mask_reveal_all();
  for (std::int32_t x = 0; x < kW; x += 8) {
    const float v = static_cast<float>(x % 1000) / 1000;
    raster::fill_rect(mask.surface, {x, 0, x + 8, kH}, {&v, 1});
  }
  const BlendMode modes[] = {BlendMode::Multiply,  BlendMode::Screen,     BlendMode::Overlay,
                             BlendMode::SoftLight, BlendMode::Darken,     BlendMode::Difference,
                             BlendMode::Color,     BlendMode::LinearDodge};
  for (int i = 0; i < 20; ++i) {
    doc::Layer l = layer(i, blended && i > 0 ? modes[i % 8] : BlendMode::Normal);
    if (masked && i % 4 == 1)
      l.mask = mask; // shares the mask's tiles
    d.layers.push_back(std::move(l));
  }
  return d;
}

void render(benchmark::State &state, bool blended, bool masked) {
  const doc::Document d = document(blended, masked);
  for (auto _ : state) {
    compose::RgbaImage image = compose::render_document_full(d);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kW} * kH);
}

void BM_RenderNormal(benchmark::State &state) { render(state, false, false); }
void BM_RenderNormalMasked(benchmark::State &state) { render(state, false, true); }

// The same canvas without layers: what producing the transparent output image alone costs.
void BM_RenderNoLayers(benchmark::State &state) {
  const doc::Document d =
      doc::new_document("bench", kW, kH, color::ColorMode::Rgb, color::SampleFormat::U8);
  for (auto _ : state) {
    compose::RgbaImage image = compose::render_document_full(d);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kW} * kH);
}
void BM_RenderBlendedMasked(benchmark::State &state) { render(state, true, true); }

// A 1-in-8 view: the document reduced by 8 and composited at 750 x 500, as large thumbnails are.
void BM_ReducedViewOneInEight(benchmark::State &state) {
  const doc::Document d = document(true, true);
  for (auto _ : state) {
    const doc::Document reduced = compose::reduced_document_copy(d, 8);
    compose::RgbaImage image =
        compose::render_view(reduced, doc::canvas_rect(reduced), kW / 8, kH / 8);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kW} * kH);
}

// The plain Normal document flattened into an 8-bit RGB surface over white, as saving a flat
// file does: compositing, the background, the conversion to document samples and the surface.
void BM_FlattenToRgb8(benchmark::State &state) {
  const doc::Document d = document(false, false);
  const color::PixelFormat rgb8{color::ColorMode::Rgb, color::SampleFormat::U8, false};
  for (auto _ : state) {
    raster::Surface flat =
        compose::flatten_to_surface(d, doc::canvas_rect(d), rgb8, std::array<float, 3>{1, 1, 1});
    benchmark::DoNotOptimize(flat.tiles.size());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kW} * kH);
}

void BM_MemcpyOutputBytes(benchmark::State &state) {
  const std::size_t bytes = std::size_t{kW} * kH * sizeof(compose::Pixel);
  std::vector<unsigned char> a(bytes, 1), b(bytes, 0);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kW} * kH);
}

BENCHMARK(BM_RenderNormal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderNormalMasked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderNoLayers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderBlendedMasked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReducedViewOneInEight)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlattenToRgb8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyOutputBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
