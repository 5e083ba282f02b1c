/*
 * Sharpens pixels by measuring how far a colour sample lies from a Gaussian-blurred copy of its
 * surroundings. combine_with_blur blurs the target area, crops the original to the same area and
 * passes pairs of colour samples to a rule, so smart_sharpen and high_pass differ only in the
 * formula they supply. Results are not clamped, and no state is kept between calls.
 */
#include "algo/sharpen.hpp"

#include "algo/image_sampling.hpp"
#include "algo/separable_blur.hpp"

#include <algorithm>
#include <cmath>

namespace algo {
namespace {

// Applies rule(original, blurred) to every colour channel of the pixels that are not
// transparent; alpha and transparent pixels stay.
template <class Rule>
std::vector<float> combine_with_blur(const FloatImage &source, const geom::IntRect &target,
                                     bool has_alpha, float radius, Rule rule) {
  const std::vector<float> kernel = gaussian_kernel(radius);
  const std::vector<float> blurred = separable_blur(source, target, kernel, kernel, has_alpha);
  std::vector<float> out = float_image_crop(source, target);
  const std::size_t c = source.channels;
  if (c == 0)
    return out;
  const std::size_t colour = has_alpha ? c - 1 : c;
  const std::size_t pixels = std::min(out.size(), blurred.size()) / c;
  for (std::size_t p = 0; p < pixels; ++p) {
    float *o = out.data() + p * c;
    // Written as a negation so that a NaN alpha is skipped as well.
    if (has_alpha && !(o[c - 1] > 0))
      continue;
    const float *b = blurred.data() + p * c;
    for (std::size_t k = 0; k < colour; ++k)
      o[k] = rule(o[k], b[k]);
  }
  return out;
}

} // namespace

std::vector<float> smart_sharpen(const FloatImage &source, const geom::IntRect &target,
                                 bool has_alpha, float amount, float radius, float reduce_noise) {
  const float a = amount / 100.0f;
  const float r = std::clamp(reduce_noise / 100.0f, 0.0f, 1.0f);
  return combine_with_blur(source, target, has_alpha, radius, [a, r](float o, float b) {
    const float d = o - b;
    // Small differences are held back as noise while large ones get the full amount. With a = 1
    // and r = 1, d = 0.01 is scaled by 1 - exp(-0.4), about 0.33, whereas d = 0.5 is scaled by
    // practically 1.
    return o + d * a * (1.0f - r * std::exp(-40.0f * std::fabs(d)));
  });
}

std::vector<float> high_pass(const FloatImage &source, const geom::IntRect &target, bool has_alpha,
                             float radius) {
  return combine_with_blur(source, target, has_alpha, radius,
                           [](float o, float b) { return o - b + 0.5f; });
}

} // namespace algo
