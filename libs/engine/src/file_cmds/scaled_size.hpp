#pragma once
// A placed image is resampled to its scaled size before it is cut or moved, so an outsize scale
// (a large "scale" percentage, or filling a box with an image of a very different shape) is
// refused before any pixel is made rather than exhausting memory. The limit is the largest
// canvas side a new document may have.

#include "engine/engine_error.hpp"

#include <fmt/format.h>

#include <cmath>

namespace engine::file_cmds {

inline constexpr double kMaxScaledSide = 300000;

[[nodiscard]] inline EngineResult<void> check_scaled_size(double width, double height) {
  if (std::ceil(width) <= kMaxScaledSide && std::ceil(height) <= kMaxScaledSide)
    return {};
  return std::unexpected(EngineError::message(
      fmt::format("the scaled image would be {} × {} pixels; the limit is {} pixels per side",
                  std::ceil(width), std::ceil(height), kMaxScaledSide)));
}

} // namespace engine::file_cmds
