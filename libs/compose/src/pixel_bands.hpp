#pragma once
// Per-pixel paint loops spread over the worker pool. Each band runs with the caller's compositor
// thread flags installed, so blending on a worker reads the same document flags as on the
// calling thread; small buffers stay on the calling thread.

#include "compose/thread_flags.hpp"

#include "base/parallel.hpp"

#include <cstddef>
#include <cstdint>

namespace compose::detail {

inline constexpr std::int64_t kPaintGrain = 16384;

template <class Fn> void for_pixel_bands(std::size_t count, Fn &&fn) {
  const ThreadFlags flags = thread_flags();
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(count), kPaintGrain, [&](std::int64_t begin, std::int64_t end) {
        const ScopedThreadFlags scoped(flags);
        for (auto i = static_cast<std::size_t>(begin); i < static_cast<std::size_t>(end); ++i)
          fn(i);
      });
}

} // namespace compose::detail
