// Channel Mixer: a 3x4 matrix on display RGB.

#include "adjust_bands.hpp"
#include "adjust_kinds.hpp"

#include <algorithm>
#include <cmath>

namespace compose::detail {

void channel_mixer_rgb(const doc::ChannelMixer &a, PixelRun run, std::uint8_t sample) {
  const bool unbounded = sample == kSampleF32;
  std::array<std::array<float, 4>, 3> m;
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t c = 0; c < 4; ++c) {
      const float v = finite_or(a.matrix[r][c], 0);
      // Float documents keep coefficients at 1/1024 steps and halve the constant's scale.
      m[r][c] = !unbounded ? v : c < 3 ? std::trunc(v * 1024) / 1024 : v * 255 / 512;
    }
  const std::size_t rows = a.monochrome ? 1 : 3;
  for_visible_pixels(run, [&](float *px, std::size_t) {
    std::array<float, 3> out;
    for (std::size_t r = 0; r < rows; ++r) {
      const float v = m[r][0] * px[0] + m[r][1] * px[1] + m[r][2] * px[2] + m[r][3];
      out[r] = unbounded ? v : clamp_unit(v);
    }
    if (a.monochrome)
      out[1] = out[2] = out[0];
    std::copy(out.begin(), out.end(), px);
  });
}

} // namespace compose::detail
