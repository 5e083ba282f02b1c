// links: format nlohmann_json::nlohmann_json
// Reading and checking layer styles from a manifest-like JSON text against nlohmann's parse of
// the same text alone: the record readers must stay linear in the number of styles and cost a
// small multiple of the parse. (The whole-manifest figure waits for the layer record.)

#include "doc/effects.hpp"
#include "format/effects_m.hpp"
#include "format/record_io.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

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

BENCHMARK(BM_ParseOnly)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseReadCheck)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
