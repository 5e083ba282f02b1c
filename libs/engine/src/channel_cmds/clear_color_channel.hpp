#pragma once
// Clearing or cutting while one colour channel is targeted: inside the selection (everywhere on
// the canvas without one) that component of the layer's pixels moves to the colour's value for
// it, weighed by the selection; the other samples stay. Changes the caller's working copy in
// place and never commits.
//
// Errors: those of `check_layer_target_editable`, "no colour channel {} in this layer", and the
// "not enough memory ..." texts of a region that cannot be read or written.

#include "engine/engine.hpp"

#include <array>
#include <cstdint>

namespace engine {

[[nodiscard]] EngineResult<void> clear_color_channel(doc::Document &document, std::uint64_t layer,
                                                     std::uint32_t channel,
                                                     const std::array<float, 4> &colour);

} // namespace engine
