// links: automation
// The headless session's native save of a 6000 x 4000 document: the thumbnail and preview it
// renders, a first save into a folder bundle, and a repeated save with the document's kept
// writer state (aim: the repeat well under the first, as it writes only the manifest).

#include "automation/bundle_save.hpp"

#include "doc/layer.hpp"
#include "raster/region.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

doc::Document large_document() {
  doc::Document d =
      doc::new_document("bench", 6000, 4000, color::ColorMode::Rgb, color::SampleFormat::U8);
  raster::Surface surface =
      raster::new_surface(color::PixelFormat{color::ColorMode::Rgb, color::SampleFormat::U8, true});
  // Bands of different greys, so tiles differ from row to row.
  for (int band = 0; band < 16; ++band) {
    const float grey = static_cast<float>(band) / 15.0f;
    const float values[] = {grey, 1 - grey, grey / 2, 1};
    raster::fill_rect(surface, geom::IntRect{0, band * 250, 6000, (band + 1) * 250}, values);
  }
  d.layers.push_back(doc::new_layer("Bands", doc::RasterContent{std::move(surface)}));
  return d;
}

const doc::Document &bench_document() {
  static const doc::Document document = large_document();
  return document;
}

std::filesystem::path bench_folder() {
  return std::filesystem::temp_directory_path() /
         ("sorvanta-bench-native-" + std::to_string(::getpid()) + ".velmar");
}

void BM_NativePreviews(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(automation::native_previews(bench_document()));
}
BENCHMARK(BM_NativePreviews)->Unit(benchmark::kMillisecond);

void BM_FirstFolderSave(benchmark::State &state) {
  const auto folder = bench_folder();
  const auto previews = automation::native_previews(bench_document());
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    format::SaveCache fresh = automation::new_bundle_save_state();
    state.ResumeTiming();
    if (!automation::save_bundle_to_path(fresh, bench_document(), folder.string(), previews))
      state.SkipWithError("save failed");
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_FirstFolderSave)->Unit(benchmark::kMillisecond);

void BM_RepeatedFolderSave(benchmark::State &state) {
  const auto folder = bench_folder();
  std::filesystem::remove_all(folder);
  const auto previews = automation::native_previews(bench_document());
  format::SaveCache kept = automation::new_bundle_save_state();
  if (!automation::save_bundle_to_path(kept, bench_document(), folder.string(), previews))
    state.SkipWithError("save failed");
  for (auto _ : state)
    if (!automation::save_bundle_to_path(kept, bench_document(), folder.string(), previews))
      state.SkipWithError("save failed");
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RepeatedFolderSave)->Unit(benchmark::kMillisecond);

} // namespace
