#include "engine/presets_startup.hpp"

#include "settings/builtin_brushes.hpp"

#include <nlohmann/json.hpp>

namespace engine {

std::shared_ptr<PresetState> preset_state_new() {
  // Generating the built-in tips costs more than copying them, so the list is made once; every
  // engine shares it until it changes its own.
  static const SharedJson builtin_brushes(settings::default_brush_presets());
  auto state = std::make_shared<PresetState>();
  state->brushes.presets = builtin_brushes;
  return state;
}

} // namespace engine
