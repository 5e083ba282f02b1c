/*
 * Smooths an image while leaving strong edges alone, or draws those edges instead. smart_blur
 * averages only neighbours whose colour lies within a threshold of the centre pixel, visiting the
 * sparse grid from smart_blur_offsets; blur modes 1 and 2 compare the four direct neighbours and
 * paint edge pixels white. Comparisons read the source and results go to a separate crop, so
 * finished pixels do not influence later ones.
 */
#include "algo/smart_blur.hpp"

#include "algo/image_sampling.hpp"
#include "color/mode_conversion.hpp"

#include <algorithm>
#include <cmath>

namespace algo {
namespace {

constexpr std::array<std::int32_t, 3> kDivisors{4, 7, 12};

// Outside the image a zero pixel stands in, so a bright pixel on the border can count as an edge.
const float *neighbour(const FloatImage &src, std::int32_t x, std::int32_t y, const float *zeros) {
  return src.contains(x, y) ? src.data.data() + src.index(x, y) : zeros;
}

bool within(const float *a, const float *b, std::size_t n, float h) {
  for (std::size_t k = 0; k < n; ++k)
    if (std::fabs(a[k] - b[k]) > h)
      return false;
  return true;
}

} // namespace

// Lists grid points inside the circle, starting from -half. The centre is included only if step
// divides half: radius 10 at quality 0 has step (10 + 3) / 4 = 3 and visits -10, -7, -4, -1, 2, 5
// and 8.
std::vector<std::array<std::int32_t, 2>> smart_blur_offsets(float r, std::int32_t half,
                                                            std::int32_t step) {
  std::vector<std::array<std::int32_t, 2>> offsets;
  for (std::int32_t dy = -half; dy <= half; dy += step)
    for (std::int32_t dx = -half; dx <= half; dx += step)
      if (static_cast<float>(dx * dx + dy * dy) <= r * r + 0.5f)
        offsets.push_back({dx, dy});
  return offsets;
}

std::vector<float> smart_blur(const FloatImage &source, const geom::IntRect &rect,
                              color::ColorMode mode, bool alpha, float radius, float threshold,
                              std::uint8_t quality, std::uint8_t blur_mode) {
  std::vector<float> out = float_image_crop(source, rect);
  const std::size_t c = source.channels;
  if (out.empty() || c == 0 || c > 8)
    return out;
  const float r = std::clamp(radius, 0.1f, 100.0f);
  const auto half = static_cast<std::int32_t>(std::ceil(r));
  const std::int32_t divisor = kDivisors[std::min<std::size_t>(quality, 2)];
  const std::int32_t step = std::max(1, (half + divisor - 1) / divisor);
  const float h = std::clamp(threshold, 0.1f, 100.0f) / 255.0f;
  const std::size_t n = alpha ? c - 1 : c;
  const std::array<float, 8> zeros{};
  std::size_t p = 0;
  if (blur_mode == 1 || blur_mode == 2) {
    float white[8], black[8];
    color::rgb_to_pixel_values_into({mode, color::SampleFormat::F32, alpha}, {1, 1, 1, 1}, white);
    color::rgb_to_pixel_values_into({mode, color::SampleFormat::F32, alpha}, {0, 0, 0, 1}, black);
    constexpr std::int32_t kDirect[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (std::int32_t y = rect.y0; y < rect.y1; ++y)
      for (std::int32_t x = rect.x0; x < rect.x1; ++x, p += c) {
        float *px = out.data() + p;
        bool edge = false;
        for (const auto &d : kDirect)
          edge = edge || !within(neighbour(source, x + d[0], y + d[1], zeros.data()), px, n, h);
        // Only colour is painted, since n leaves out alpha. In mode 2 pixels that are not edges
        // keep their source colour.
        if (edge)
          std::copy(white, white + std::min<std::size_t>(n, 5), px);
        else if (blur_mode == 1)
          std::copy(black, black + std::min<std::size_t>(n, 5), px);
      }
    return out;
  }
  const auto offsets = smart_blur_offsets(r, half, step);
  for (std::int32_t y = rect.y0; y < rect.y1; ++y)
    for (std::int32_t x = rect.x0; x < rect.x1; ++x, p += c) {
      float *px = out.data() + p;
      float acc[8] = {};
      int accepted = 0;
      for (const auto &[dx, dy] : offsets) {
        const float *nb = neighbour(source, x + dx, y + dy, zeros.data());
        if (!within(nb, px, n, h))
          continue;
        ++accepted;
        const float a = alpha ? nb[c - 1] : 1.0f;
        for (std::size_t k = 0; k < c; ++k)
          acc[k] += alpha && k + 1 < c ? nb[k] * a : nb[k];
      }
      // Possible because the grid may miss the centre; the pixel then keeps its cropped value.
      if (accepted == 0)
        continue;
      for (std::size_t k = 0; k < c; ++k)
        acc[k] /= static_cast<float>(accepted);
      // Undoes the alpha weighting. Colour 0.8 at alpha 1 and 0.6 at alpha 0 average to 0.4 with
      // alpha 0.5, which gives back 0.8.
      if (alpha && c > 1)
        for (std::size_t k = 0; k + 1 < c; ++k)
          acc[k] = acc[c - 1] > 1e-7f ? acc[k] / acc[c - 1] : 0.0f;
      std::copy(acc, acc + c, px);
    }
  return out;
}

} // namespace algo
