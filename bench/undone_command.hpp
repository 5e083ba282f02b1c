#pragma once
// The timing loop of the engine command benchmarks: run one command per iteration and undo it
// outside the timing, so every iteration starts from the same document.

#include "engine/engine.hpp"
#include "engine/run_command.hpp"
#include "engine/undo.hpp"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string_view>

namespace bench_support {

inline void time_undone_command(benchmark::State &state, engine::Engine &engine,
                                std::string_view id, const nlohmann::json &params) {
  for (auto _ : state) {
    const auto result = engine::execute_and_wait(engine, id, params);
    if (!result) {
      state.SkipWithError(result.error().display().c_str());
      return;
    }
    state.PauseTiming();
    (void)engine::undo(engine);
    state.ResumeTiming();
  }
}

} // namespace bench_support
