/*
 * Chooses between two engines for Gaussian and box blurs: where box_plan yields a plan,
 * multi_box_blur does the work, otherwise separable_blur runs with an explicit kernel used for
 * both axes.
 */
#include "algo/plain_blurs.hpp"

#include "algo/multi_box_blur.hpp"
#include "algo/separable_blur.hpp"

#include <cmath>

namespace algo {

std::vector<float> gaussian_blur(const FloatImage &source, const geom::IntRect &target, bool alpha,
                                 float sigma) {
  if (const std::optional<BoxPlan> plan = box_plan(kGaussianBlurKind, sigma))
    return multi_box_blur(source, target, alpha, *plan);
  const std::vector<float> kernel = gaussian_kernel(sigma);
  return separable_blur(source, target, kernel, kernel, alpha);
}

std::vector<float> box_blur(const FloatImage &source, const geom::IntRect &target, bool alpha,
                            float radius) {
  if (const std::optional<BoxPlan> plan = box_plan(kBoxBlurKind, radius))
    return multi_box_blur(source, target, alpha, *plan);
  // Below the box engine's threshold the radius is at most 4 (NaN and negatives count as 0).
  const std::size_t r = radius > 0 ? static_cast<std::size_t>(std::round(radius)) : 0;
  // The window is the centre plus r pixels on either side. A radius of 2.5 rounds to 3, so n is 7
  // and the weights of 1/7 sum to one.
  const std::size_t n = 2 * r + 1;
  const std::vector<float> kernel(n, 1.0f / static_cast<float>(n));
  return separable_blur(source, target, kernel, kernel, alpha);
}

} // namespace algo
