#pragma once
// Carrying layer effects from one layer to another, one effect or the whole style, copied or
// moved, as one history step; the transfer command's handler validates and prepares the request.

#include "engine/engine_error.hpp"

#include "doc/effects.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace engine {
struct Engine;

struct EffectsTransfer {
  doc::Effects style; // the whole style, or one effect in `items`
  std::uint64_t target = 0;
  std::optional<std::size_t> effect; // the source's index when one effect is carried
  bool copy = true;                  // false: taken off the source
  std::uint64_t source = 0;
};

[[nodiscard]] EngineResult<void> transfer_layer_effects(Engine &engine, std::string step_name,
                                                        const EffectsTransfer &request);

} // namespace engine
