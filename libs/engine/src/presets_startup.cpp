#include "engine/presets_startup.hpp"

#include "base/parallel.hpp"
#include "settings/builtin_brushes.hpp"

#include <nlohmann/json.hpp>

namespace engine {
namespace {

// Generating the tips runs on the pool. Isolated, the thread that holds the static's guard
// while it waits for its bands takes up no other engine's start meanwhile: such a start would
// wait on that same guard on that same thread, and every engine start after it with it.
SharedJson builtin_brush_presets() {
  nlohmann::json presets;
  base::run_isolated([&] { presets = settings::default_brush_presets(); });
  return SharedJson(std::move(presets));
}

} // namespace

std::shared_ptr<PresetState> preset_state_new() {
  // Generating the built-in tips costs more than copying them, so the list is made once; every
  // engine shares it until it changes its own.
  static const SharedJson builtin_brushes = builtin_brush_presets();
  auto state = std::make_shared<PresetState>();
  state->brushes.presets = builtin_brushes;
  return state;
}

} // namespace engine
