#pragma once
// Registering one image against a reference by a whole-pixel translation, coarse to fine.
//
// Both images are luminance planes of the same size (row-major, width x height) with a weight
// plane each; a pixel takes part only where both weights exceed 0.5. The search starts on the
// coarsest level of a 2 x 2 box pyramid (the first whose longer side is at most 64 pixels) over
// every shift that keeps a quarter of the smaller image overlapping, and refines the best shift
// by one pixel on each finer level. The score is the zero-mean normalised cross-correlation of
// the overlap; an estimate is only reported when the overlap holds detail (a standard deviation
// of at least 1/255 in both images) and the correlation reaches `min_correlation`.
//
// Only reads its inputs; the pyramid levels and the finest search run in bands on the pool.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace algo {

struct LumaImage {
  std::vector<float> luma;   // width x height
  std::vector<float> weight; // width x height, 1 where the pixel counts
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct TranslationEstimate {
  std::int32_t dx = 0;       // the moving image's content at (x, y) lies at (x + dx, y + dy)
  std::int32_t dy = 0;       // in the reference
  std::uint64_t overlap = 0; // pixels compared at full resolution
  double correlation = 0;
  double rms = 0; // root mean square luminance difference over the overlap
};

std::optional<TranslationEstimate> estimate_translation(const LumaImage &reference,
                                                        const LumaImage &moving,
                                                        double min_correlation = 0.5);

} // namespace algo
