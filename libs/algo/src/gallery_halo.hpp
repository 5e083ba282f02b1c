#pragma once
// The halo each Filter Gallery effect needs around a tile, from its parameters.

#include "algo/filter_kind.hpp"

#include <cstdint>

namespace algo {

// Wrapping 32-bit, as the stack's halos are summed.
std::uint32_t gallery_effect_halo(const kinds::GalleryEffect &effect);

} // namespace algo
