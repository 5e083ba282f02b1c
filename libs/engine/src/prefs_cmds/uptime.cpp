/*
 * Gives the milliseconds since its own first call, whose moment a static keeps for the later ones.
 */
#include "engine/uptime.hpp"

#include <chrono>

namespace engine {

double uptime_ms() noexcept {
  using clock = std::chrono::steady_clock;
  static const clock::time_point start = clock::now();
  const clock::duration elapsed = clock::now() - start;
  if (elapsed < clock::duration::zero())
    return 0.0;
  // Whole seconds and the remainder are converted apart: 2.5 s gives 2000 + 500.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
  return static_cast<double>(seconds.count()) * 1000.0 + static_cast<double>(nanos.count()) / 1e6;
}

} // namespace engine
