// links: editor_ui
// The window translates every visible text and puts every layer name into display order on
// every frame: a lookup hit, a miss, a filled template, and names with and without
// right-to-left script.

#include "editor_ui/display_order.hpp"
#include "editor_ui/language.hpp"
#include "editor_ui/translate.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_TranslateHit(benchmark::State &state) {
  const ui::LanguageScope german(*ui::find_language("de"));
  (void)ui::tr("Minimize"); // builds the catalogue outside the timing
  for (auto _ : state)
    benchmark::DoNotOptimize(ui::tr("Minimize"));
}
BENCHMARK(BM_TranslateHit);

void BM_TranslateMiss(benchmark::State &state) {
  const ui::LanguageScope german(*ui::find_language("de"));
  (void)ui::tr("Minimize");
  for (auto _ : state)
    benchmark::DoNotOptimize(ui::tr("A text no catalogue holds"));
}
BENCHMARK(BM_TranslateMiss);

void BM_FillPlaceholders(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        ui::fill_placeholders("{w} {unit} x {h} {unit} ({ppi} ppi)",
                              {{"w", "8.5"}, {"unit", "in"}, {"h", "11"}, {"ppi", "300"}}));
}
BENCHMARK(BM_FillPlaceholders);

void BM_DisplayOrderLatin(benchmark::State &state) {
  const std::string name = "Background copy 3 (merged)";
  for (auto _ : state)
    benchmark::DoNotOptimize(ui::display_order(name, false).view());
}
BENCHMARK(BM_DisplayOrderLatin);

void BM_DisplayOrderHebrew(benchmark::State &state) {
  const std::string name = "שכבה חדשה (2) copy";
  for (auto _ : state)
    benchmark::DoNotOptimize(ui::display_order(name, false).view());
}
BENCHMARK(BM_DisplayOrderHebrew);

} // namespace
