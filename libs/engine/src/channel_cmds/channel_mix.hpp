#pragma once
// The per-pixel maths of Apply Image and Calculations over the planes of one tile. Every plane
// of one call holds `count` values, one a pixel of the same rectangle; an absent mask or
// selection (null) leaves its factor out of the weight w = opacity x mask x selection. The
// kernels allocate nothing and start no threads: the caller runs them tile by tile on the pool.

#include "channel_cmds/channel_blend.hpp"

#include <array>
#include <cstddef>
#include <span>

namespace engine {

struct MixWeights {
  float opacity = 1;
  const float *mask = nullptr;
  const float *selection = nullptr;
};

// Replaces plane 0 of `planes` (plane k at k x count) by the plain mean of the planes.
void mean_into_first(std::span<float> planes, std::size_t count, std::size_t plane_count);

// target = (blend(target, source) - target) x w + target, clamped to 0..1; the target value of
// pixel i is target[i x stride].
void apply_to_plane(std::span<float> target, std::size_t stride, const float *source,
                    const ChannelBlend &blend, const MixWeights &weights);

// Interleaved layer samples (`colors` colour channels, then alpha): colour channel j blends with
// source[j], weighed by the layer's alpha; with `preserve_alpha` the alpha stays and the weight
// is w x alpha, else the result is laid over the layer like paint of coverage w.
void apply_to_pixels(std::span<float> samples, std::size_t colors,
                     const std::array<const float *, 4> &source, const ChannelBlend &blend,
                     const MixWeights &weights, bool preserve_alpha);

// out[i x stride] = (blend(b, s) - b) x opacity x mask + b, clamped to 0..1, with b from `base`
// and s from `source`; `out` may be `source` itself when the stride is 1.
void mix_calculation_planes(const float *source, const float *base, std::size_t count,
                            const ChannelBlend &blend, float opacity, const float *mask,
                            std::span<float> out, std::size_t stride);

} // namespace engine
