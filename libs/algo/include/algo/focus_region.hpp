#pragma once
// The focus operations of the Blur and Sharpen brushes: a region of an interleaved float block
// blurred by a Gaussian or sharpened, reading the block around the region. Coordinates past the
// block's edge repeat its edge pixel, so a block that ends at the canvas edge blurs as if the
// canvas went on. The region must lie inside the block; results hold exactly the region's
// pixels with the block's channels. With `alpha_weighted`, colour is blurred weighted by alpha
// (taken from the unblurred pixel where the blurred alpha is at most 1e-6) and sharpening
// passes alpha through. Plain functions on the calling thread.

#include "geom/rect.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace algo {

struct FocusBlock {
  std::span<const float> samples; // row by row over rect
  geom::IntRect rect;
  std::size_t channels = 1;
  bool alpha_weighted = false;
  std::size_t alpha_index = 0;
};

// Weights exp(-j^2 / (2 sigma^2)) for |j| <= max(1, ceil(3 sigma)), normalised.
std::vector<float> gaussian_blur_region(const FocusBlock &block, const geom::IntRect &region,
                                        float sigma);

// v + (v - blurred with sigma 1) x amount per sample; with `clamp` each result is kept within
// that channel's range over the pixel's 3 x 3 neighbourhood.
std::vector<float> sharpen_region(const FocusBlock &block, const geom::IntRect &region,
                                  float amount, bool clamp);

} // namespace algo
