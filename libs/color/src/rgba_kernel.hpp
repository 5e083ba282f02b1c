#pragma once
// The one loop of the in-place RGBA kernels: checks the buffer, splits it into bands over the
// worker pool and hands every pixel with alpha above 0 (a NaN alpha counts as above) to `fn`.

#include "base/contract.hpp"
#include "base/parallel.hpp"

#include <cstdint>
#include <span>

namespace color::detail {

inline constexpr std::int64_t kRgbaBandPixels = 16384;

template <class Fn> void for_each_visible_rgba(std::span<float> pixels, const Fn &fn) {
  base::expects(pixels.size() % 4 == 0, "RGBA buffer length is not a multiple of 4");
  float *data = pixels.data();
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(0, static_cast<std::int64_t>(pixels.size() / 4), kRgbaBandPixels,
                             [data, &fn](std::int64_t begin, std::int64_t end) {
                               for (std::int64_t i = begin; i < end; ++i) {
                                 float *px = data + 4 * i;
                                 if (!(px[3] <= 0))
                                   fn(px);
                               }
                             });
}

} // namespace color::detail
