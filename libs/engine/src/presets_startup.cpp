#include "engine/presets_startup.hpp"

namespace engine {

std::shared_ptr<PresetState> preset_state_new() { return std::make_shared<PresetState>(); }

} // namespace engine
