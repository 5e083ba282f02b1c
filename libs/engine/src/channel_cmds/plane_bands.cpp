#include "channel_cmds/plane_bands.hpp"

#include "base/parallel.hpp"

#include <cstdint>

namespace engine {

bool for_pixel_bands(std::size_t count, const PixelRangeFn &fn, const base::CancelCheck &cancel) {
  return base::parallel_bands(
      0, static_cast<std::int64_t>(count), static_cast<std::int64_t>(plane_band_pixels),
      [&](std::int64_t begin, std::int64_t end) {
        fn(static_cast<std::size_t>(begin), static_cast<std::size_t>(end));
      },
      cancel);
}

void for_pixel_bands(std::size_t count, const PixelRangeFn &fn) {
  // Without a cancel check every band runs.
  (void)for_pixel_bands(count, fn, base::CancelCheck{});
}

} // namespace engine
