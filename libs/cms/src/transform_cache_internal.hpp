#pragma once
// Views into the transform cache for its tests.

#include <cstddef>

namespace cms::transform_cache_internal {

std::size_t size();
void clear();

} // namespace cms::transform_cache_internal
