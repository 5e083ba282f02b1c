// links: engine
// The command road and the history: checking and running a trivial command, undo and redo on a
// small and a 6000 x 4000 document (the cost must not grow with the image), committing one edit
// on 6000 x 4000 (where the step's change is found once), and the memory one history step of a
// 256 x 256 edit costs on 6000 x 4000 (only the changed tiles).

#include "engine/commit.hpp"
#include "engine/engine.hpp"
#include "engine/history.hpp"
#include "engine/run_command.hpp"
#include "engine/undo.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "raster/region.hpp"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

constexpr color::PixelFormat kRgba8{color::ColorMode::Rgb, color::SampleFormat::U8, true};

// An edit of one aligned 256 x 256 block at {"x", "y"} of the active layer.
engine::EngineResult<json> paint_block(engine::Engine &engine, const json &params) {
  engine::DocumentEntry *entry = engine::active_entry(engine);
  doc::Document next = *entry->state;
  doc::Layer *layer = doc::layer_by_index_path(next, *entry->active_layer);
  auto &surface = std::get<doc::RasterContent>(layer->content).surface;
  const int x = params.value("x", 0), y = params.value("y", 0);
  auto bytes = raster::tile_at(surface, x >> 8, y >> 8);
  bytes[0] = static_cast<std::uint8_t>(bytes[0] + 1);
  engine::commit_document_state(engine, std::move(next), "Paint");
  return json(true);
}

std::shared_ptr<const engine::CommandTable> table() {
  static const auto commands = engine::make_command_table({
      {"bench.noop",
       "No-op",
       {},
       "{}",
       {},
       [](engine::Engine &, const json &) -> engine::EngineResult<json> { return json(true); },
       {},
       false},
      {"bench.paint",
       "Paint",
       {},
       "{\"x\":px,\"y\":px}",
       engine::check_document_open,
       paint_block,
       {},
       true},
  });
  return commands;
}

// A document whose one layer holds its own tile everywhere (nothing shared).
engine::Engine engine_with_canvas(std::uint32_t width, std::uint32_t height,
                                  std::uint64_t budget_mb = 8192) {
  engine::Engine engine = engine::engine_new(table());
  doc::Document document =
      doc::new_document("Bench", width, height, color::ColorMode::Rgb, color::SampleFormat::U8);
  doc::Layer layer = doc::new_layer("Layer 1", doc::RasterContent{raster::new_surface(kRgba8)});
  auto &surface = std::get<doc::RasterContent>(layer.content).surface;
  for (std::int32_t ty = 0; ty < static_cast<std::int32_t>((height + 255) / 256); ++ty)
    for (std::int32_t tx = 0; tx < static_cast<std::int32_t>((width + 255) / 256); ++tx)
      raster::tile_at(surface, tx, ty)[0] = 1;
  document.layers.push_back(std::move(layer));
  engine.preferences.memory_usage_mb = budget_mb;
  engine::add_document(engine, std::move(document));
  return engine;
}

void BM_CheckTrivialCommand(benchmark::State &state) {
  engine::Engine engine = engine_with_canvas(256, 256);
  for (auto _ : state)
    benchmark::DoNotOptimize(engine::check_command(engine, "bench.noop", nullptr));
}
BENCHMARK(BM_CheckTrivialCommand)->Unit(benchmark::kMicrosecond);

void BM_RunTrivialCommand(benchmark::State &state) {
  engine::Engine engine = engine_with_canvas(256, 256);
  for (auto _ : state)
    benchmark::DoNotOptimize(engine::run_command(engine, "bench.noop", nullptr));
}
BENCHMARK(BM_RunTrivialCommand)->Unit(benchmark::kMicrosecond);

void BM_UndoRedo(benchmark::State &state) {
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  engine::Engine engine =
      engine_with_canvas(width, height, static_cast<std::uint64_t>(state.range(2)));
  for (int i = 0; i < 10; ++i)
    (void)engine::run_command(engine, "bench.paint", json{{"x", 256 * i}, {"y", 0}});
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine::undo(engine));
    benchmark::DoNotOptimize(engine::redo(engine));
  }
  state.SetLabel(state.range(2) ? "one undo and one redo, memory budget on"
                                : "one undo and one redo, no memory budget");
}
BENCHMARK(BM_UndoRedo)
    ->Args({512, 512, 8192})
    ->Args({6000, 4000, 8192})
    ->Args({512, 512, 0})
    ->Args({6000, 4000, 0})
    ->Unit(benchmark::kMicrosecond);

// One 256 x 256 edit run and committed on 6000 x 4000, the history at its step limit.
void BM_CommitEdit(benchmark::State &state) {
  engine::Engine engine =
      engine_with_canvas(6000, 4000, static_cast<std::uint64_t>(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        engine::run_command(engine, "bench.paint", json{{"x", 256 * (i % 23)}, {"y", 0}}));
    ++i;
  }
  state.SetLabel(state.range(0) ? "memory budget on" : "no memory budget");
}
BENCHMARK(BM_CommitEdit)->Arg(8192)->Arg(0)->Unit(benchmark::kMicrosecond);

// 100 edits of 256 x 256 on 6000 x 4000: the history holds only the changed tiles.
void BM_HistoryStepMemory(benchmark::State &state) {
  double per_step = 0;
  double document_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    engine::Engine engine = engine_with_canvas(6000, 4000);
    state.ResumeTiming();
    for (int i = 0; i < 100; ++i)
      (void)engine::run_command(engine, "bench.paint",
                                json{{"x", 256 * (i % 23)}, {"y", 256 * (i / 23)}});
    state.PauseTiming();
    engine::DocumentEntry &entry = *engine::active_entry(engine);
    std::vector<engine::DocState> held{entry.state};
    const std::uint64_t current = engine::distinct_tile_bytes(held);
    for (const auto &step : entry.history.undo)
      held.push_back(step.state);
    const std::uint64_t all = engine::distinct_tile_bytes(held);
    per_step = static_cast<double>(all - current) / static_cast<double>(entry.history.undo.size());
    document_bytes = static_cast<double>(current);
    state.ResumeTiming();
  }
  state.counters["bytes_per_step"] = per_step;
  state.counters["document_bytes"] = document_bytes;
  state.SetLabel("100 edits of 256 x 256 on 6000 x 4000");
}
BENCHMARK(BM_HistoryStepMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
