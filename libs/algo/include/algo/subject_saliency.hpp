#pragma once
// The saliency map of Select Subject's reduced working image: one value in 0..1 per pixel,
// high where the pixel belongs to something that stands out from the image border. Three
// quarters come from SLIC superpixels (boundary connectivity as the background cue,
// background-weighted contrast as the foreground cue, a smoothness term between neighbours,
// solved by Gauss-Seidel sweeps) and one quarter from each blurred pixel's contrast against
// the image's mean colour. Single-threaded, no cancel check, never fails; the caller keeps
// the image near 110,000 pixels, so at most 400 superpixels take part.

#include "algo/surface_copies.hpp"

#include <vector>

namespace algo {

[[nodiscard]] std::vector<float> subject_saliency(const RgbImage &image);

} // namespace algo
