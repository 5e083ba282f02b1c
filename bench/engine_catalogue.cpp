// links: engine
// Catalogue lookups as the interface makes them every frame (one per drawn menu item and button),
// and the full command listing with every availability check.

#include "engine/catalogue.hpp"
#include "engine/command_list.hpp"
#include "engine/engine.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

void BM_FindCommand(benchmark::State &state) {
  std::vector<std::string> ids;
  for (const engine::CommandSpec &spec : engine::all_commands())
    ids.push_back(spec.id);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine::find_command(ids[i]));
    i = (i + 1) % ids.size();
  }
}
BENCHMARK(BM_FindCommand);

void BM_FindMissingCommand(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(engine::find_command("layer.smartObjects.stackMode.standardDeviatio"));
}
BENCHMARK(BM_FindMissingCommand);

void BM_CommandList(benchmark::State &state) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  for (auto _ : state)
    benchmark::DoNotOptimize(engine::command_list_value(engine, engine::all_commands()));
}
BENCHMARK(BM_CommandList);

} // namespace
