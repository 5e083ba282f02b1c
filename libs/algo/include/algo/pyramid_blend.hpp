#pragma once
// The seamless blend of a focus stack: every layer's samples joined band by band under the
// masks of the sharpest layer (focus_stack.hpp: focus_select_masks, then multiband_blend over
// the 3-tap binomial pyramid), followed by the halo step.
//
// A multiband blend rings where a sharp edge of one layer meets a blurred copy of it in
// another: the joined fine bands overshoot the edge and draw light and dark rims (halos). The
// halo step measures, for every pixel and channel, the range of the sharpest layer's samples
// within 2^(halo level limit) pixels (at most 64), and pulls a result outside that range back
// towards it by amount / 8 of the overshoot: 0 (or less) leaves the blend as it is, 8 clamps it to
// the range. Planes are row-major, width x height; samples interleaved; rows run in bands on the
// pool.

#include "algo/focus_stack.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace algo {

struct PyramidBlendParams {
  std::optional<std::uint32_t> depth; // bands; automatic_pyramid_depth when absent
  std::uint32_t smoothing_radius = 1; // the binomial kernel's radius; the pyramid uses 1
  std::uint32_t halo_level_limit = 2;
  float halo_amount = 2; // clamped to at most 8; no halo step when not positive
};

std::vector<float> blend_pyramids(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                  std::span<const std::vector<float>> samples,
                                  std::span<const FloatPlane> luma,
                                  std::span<const FloatPlane> alpha,
                                  const PyramidBlendParams &params);

// The halo step alone, over a blend and the hard-mask composite it started from.
void limit_halos(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                 std::span<const float> sharpest, std::uint32_t radius, float amount,
                 std::span<float> blended);

} // namespace algo
