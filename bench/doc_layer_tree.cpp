// links: doc
// The layer lookups every command and panel frame runs: find by id, index path and the flat
// document-order list, over a document of 1,000 layers in 100 groups of 9.

#include "doc/layer_tree.hpp"

#include <benchmark/benchmark.h>

namespace {

doc::Document big_document() {
  doc::Document d =
      doc::new_document("bench", 1000, 1000, color::ColorMode::Rgb, color::SampleFormat::U8);
  for (int g = 0; g < 100; ++g) {
    doc::GroupContent group;
    for (int i = 0; i < 9; ++i)
      group.children.push_back(doc::new_layer("layer", doc::AdjustmentContent{}));
    d.layers.push_back(doc::new_layer("group", std::move(group)));
  }
  return d;
}

std::uint64_t last_id(const doc::Document &d) {
  return doc::children_of(d.layers.back())->back().id;
}

void BM_FindLayerById(benchmark::State &state) {
  const auto d = big_document();
  const auto id = last_id(d);
  for (auto _ : state)
    benchmark::DoNotOptimize(doc::find_layer_by_id(d.layers, id));
}
BENCHMARK(BM_FindLayerById);

void BM_IndexPathOf(benchmark::State &state) {
  const auto d = big_document();
  const auto id = last_id(d);
  for (auto _ : state)
    benchmark::DoNotOptimize(doc::index_path_of(d, id));
}
BENCHMARK(BM_IndexPathOf);

void BM_FlattenLayers(benchmark::State &state) {
  const auto d = big_document();
  for (auto _ : state)
    benchmark::DoNotOptimize(doc::flatten_layers(d));
}
BENCHMARK(BM_FlattenLayers);

void BM_EffectiveLocks(benchmark::State &state) {
  const auto d = big_document();
  const auto id = last_id(d);
  for (auto _ : state)
    benchmark::DoNotOptimize(doc::effective_locks(d, id));
}
BENCHMARK(BM_EffectiveLocks);

} // namespace
