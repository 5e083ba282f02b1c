// links: engine
// Converting a 6000 x 4000 8-bit layer to another ICC profile, as Copy Layers to Document does
// for layers that come from a document of another profile or mode: RGB to RGB between two
// matrix profiles, and RGB to the CMYK working space through its lookup tables. A plain copy of
// the same bytes is the floor.

#include "engine/color_policy.hpp"
#include "engine/profile_conversion.hpp"

#include "cms/builtin_profiles.hpp"
#include "cms/rendering_intent.hpp"
#include "doc/document.hpp"
#include "raster/region.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kWidth = 6000, kHeight = 4000;
constexpr color::PixelFormat kRgba8{color::ColorMode::Rgb, color::SampleFormat::U8, true};

doc::Document ramp_document() {
  std::vector<float> values(std::size_t(kWidth) * kHeight * 4);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<float>((i * 37) % 251) / 250.0f;
  raster::Surface surface = raster::new_surface(kRgba8);
  raster::write_rect_f32_parallel(surface, {0, 0, std::int32_t(kWidth), std::int32_t(kHeight)},
                                  values);
  doc::Document document =
      doc::new_document("Bench", kWidth, kHeight, color::ColorMode::Rgb, color::SampleFormat::U8);
  document.layers.push_back(doc::new_layer("Layer 1", doc::RasterContent{std::move(surface)}));
  return document;
}

const doc::Document &source_document() {
  static const doc::Document document = ramp_document();
  return document;
}

void convert_to(benchmark::State &state, cms::BuiltinProfile target) {
  const engine::ColorSettings settings;
  const auto profile = cms::builtin_profile(target);
  for (auto _ : state) {
    state.PauseTiming();
    doc::Document document = source_document();
    state.ResumeTiming();
    auto converted = engine::convert_document_to_profile(document, settings, profile,
                                                         cms::kRelativeColorimetric, true);
    benchmark::DoNotOptimize(converted);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kWidth) * kHeight * 4);
}

void BM_ConvertRgbToAdobeRgb(benchmark::State &state) {
  convert_to(state, cms::BuiltinProfile::AdobeRgbCompat);
}
BENCHMARK(BM_ConvertRgbToAdobeRgb)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertRgbToCoatedCmyk(benchmark::State &state) {
  convert_to(state, cms::BuiltinProfile::CoatedCmyk);
}
BENCHMARK(BM_ConvertRgbToCoatedCmyk)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: one copy of every byte of the layer's tiles.
void BM_CopyTileBytes(benchmark::State &state) {
  const raster::Surface &surface =
      std::get<doc::RasterContent>(source_document().layers.front().content).surface;
  std::vector<std::uint8_t> out(raster::kTilePixels * 4);
  for (auto _ : state)
    for (const auto &[key, tile] : surface.tiles) {
      std::memcpy(out.data(), tile->bytes().data(), tile->size());
      benchmark::DoNotOptimize(out.data());
    }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kWidth) * kHeight * 4);
}
BENCHMARK(BM_CopyTileBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
