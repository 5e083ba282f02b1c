#pragma once
// Reading a layer mask as coverage, for a rectangle or at one pixel. A disabled mask reveals
// everything (1); otherwise the first sample of each pixel (the default pixel where no tile is
// stored) is weakened by the density: v becomes 1 - (1 - v) * density.

#include "doc/mask.hpp"
#include "geom/rect.hpp"

#include <cstdint>
#include <vector>

namespace doc {

// Replaces `out` with width x height coverage values, row by row (none for an empty rectangle).
void mask_coverage(const Mask &mask, const geom::IntRect &rect, std::vector<float> &out);

float mask_value_at(const Mask &mask, std::int32_t x, std::int32_t y);

} // namespace doc
