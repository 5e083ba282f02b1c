// links: format nlohmann_json::nlohmann_json
// Reading and checking layer styles, and whole manifests of layers with effects, from their JSON
// text against nlohmann's parse of the same text alone: the record readers must stay linear in
// the number of records, and opening a manifest (parse, read, check) must cost at most three
// times the parse.

#include "doc/effects.hpp"
#include "format/effects_m.hpp"
#include "format/manifest_record.hpp"
#include "format/record_io.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

format::EffectsM bench_style() {
  doc::Shadow shadow;
  shadow.color = {color::ColorMode::Rgb, {0.1f, 0.2f, 0.3f, 0}, 1};
  shadow.size = 7;
  doc::Glow glow;
  glow.paint = doc::Color{};
  return {true,
          {doc::DropShadow{shadow}, doc::OuterGlow{glow}, doc::ColorOverlay{}},
          std::nullopt,
          std::nullopt};
}

// A document of `count` raster layers, each with a style of three effects and a mask, every
// tenth in a group of its own.
std::string manifest_text(std::size_t count) {
  format::SurfaceM surface;
  surface.default_pixel = "00000000";
  surface.tiles = {{0, 0, std::string(64, 'a')}, {1, 0, std::string(64, 'b')}};
  format::LayerM layer;
  layer.name = "Layer";
  layer.effects = bench_style();
  layer.mask = format::MaskM{surface, true, true, 1, 0};
  layer.content = format::RasterContentM{surface};
  format::Manifest manifest;
  manifest.document.name = "bench.velmar";
  manifest.document.size = {4096, 4096};
  for (std::size_t i = 0; i < count; ++i) {
    layer.id = i + 1;
    if (i % 10 == 9) {
      format::LayerM group = layer;
      group.content = format::GroupContentM{{layer}, true, std::nullopt};
      manifest.document.layers.push_back(std::move(group));
    } else {
      manifest.document.layers.push_back(layer);
    }
  }
  return *format::write_manifest_text(manifest);
}

void BM_ManifestParseOnly(benchmark::State &state) {
  const std::string text = manifest_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ManifestOpen(benchmark::State &state) {
  const std::string text = manifest_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto manifest = format::read_manifest_text(text);
    if (!manifest)
      state.SkipWithError(manifest.error().display().c_str());
    benchmark::DoNotOptimize(manifest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

std::string styles_text(std::size_t count) {
  doc::Shadow shadow;
  shadow.color = {color::ColorMode::Rgb, {0.1f, 0.2f, 0.3f, 0}, 1};
  shadow.size = 7;
  doc::Glow glow;
  glow.paint = doc::Color{};
  format::EffectsM style{true,
                         {doc::DropShadow{shadow}, doc::OuterGlow{glow}, doc::ColorOverlay{}},
                         std::nullopt,
                         std::nullopt};
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  const nlohmann::ordered_json one = format::write_record(style);
  for (std::size_t i = 0; i < count; ++i)
    list.push_back(one);
  return list.dump(2);
}

void BM_ParseOnly(benchmark::State &state) {
  const std::string text = styles_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ParseReadCheck(benchmark::State &state) {
  const std::string text = styles_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const nlohmann::json tree = nlohmann::json::parse(text);
    for (const nlohmann::json &item : tree) {
      auto style = format::read_record<format::EffectsM>(item);
      format::CheckPath path(".effects");
      benchmark::DoNotOptimize(format::check_record(*style, path));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(BM_ManifestParseOnly)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManifestOpen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOnly)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseReadCheck)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
