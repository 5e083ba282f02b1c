#pragma once
// Element-wise loops over whole planes, split into runs of indices on the pool. Each index is
// written by one run only, so results do not depend on the split.

#include "base/parallel.hpp"

#include <cstddef>
#include <cstdint>

namespace algo::detail {

template <class Fn> void for_each_index(std::size_t count, Fn &&fn) {
  (void)base::parallel_bands(0, std::int64_t(count), 1 << 14,
                             [&](std::int64_t begin, std::int64_t end) {
                               for (std::int64_t i = begin; i < end; ++i)
                                 fn(std::size_t(i));
                             });
}

} // namespace algo::detail
