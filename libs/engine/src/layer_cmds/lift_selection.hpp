#pragma once
// Lifting the selected part of a layer's pixels, or of its layer mask, into a floating piece:
// the piece (the selected pixels, alpha times coverage) and the source as it looks once the
// piece has left it. Nothing in the document changes; the floating-selection command stores
// and moves the piece.

#include "engine/engine_error.hpp"

#include "raster/surface.hpp"

#include <array>
#include <cstdint>

namespace doc {
struct Document;
}

namespace engine {

enum class LiftTarget : std::uint8_t { Pixels, Mask };

struct LiftResult {
  std::uint64_t layer = 0;
  raster::Surface source; // the new source
  raster::Surface piece;
  LiftTarget target = LiftTarget::Pixels;
};

// A cut leaves a transparent hole, or on the Background and in a mask a hole painted with
// `hole` by coverage; a copy leaves the source as it was.
[[nodiscard]] EngineResult<LiftResult> lift_selection(const doc::Document &document,
                                                      std::uint64_t layer, bool copy,
                                                      const std::array<float, 4> &hole,
                                                      LiftTarget target);

} // namespace engine
