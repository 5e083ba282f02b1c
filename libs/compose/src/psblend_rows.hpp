#pragma once
// `psblend::composite` over a run of pixels, four at a time where the processor has SSE2 and the
// four share the common case; the same bits as pixel by pixel.

#include "compose/psblend.hpp"

#include <cstddef>

namespace compose::psblend {

// Every source pixel whose alpha is above 0 composited onto the tile pixel under it.
void composite_run(color::BlendMode mode, Pixel *tile, const Pixel *source, std::size_t n,
                   float opacity) noexcept;

} // namespace compose::psblend
