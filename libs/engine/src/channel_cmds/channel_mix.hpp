#pragma once
// The per-pixel maths of Apply Image and Calculations over whole-canvas planes. Every plane of
// one call has the same length (one value per canvas pixel); an absent mask or selection leaves
// its factor out of the weight w = opacity x mask x selection. Each kernel runs in bands on the
// worker pool and answers false when the cancel check stopped it (its output is then partly
// written and must be dropped).

#include "channel_cmds/channel_blend.hpp"
#include "channel_cmds/channel_sources.hpp"

#include "base/cancel.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace engine {

struct MixWeights {
  float opacity = 1;
  const Plane *mask = nullptr;
  const Plane *selection = nullptr;
};

// The plain mean of the planes at every pixel; the one plane itself when there is one.
Plane mean_plane(std::vector<Plane> planes);

// target = (blend(target, source) - target) x w + target.
[[nodiscard]] bool apply_to_plane(Plane &target, const Plane &source, const ChannelBlend &blend,
                                  const MixWeights &weights, const base::CancelCheck &cancel);

// Interleaved layer samples (`colors` colour channels, then alpha): colour channel j blends with
// source plane j (plane 0 when there are fewer), weighed by the layer's alpha; with
// `preserve_alpha` the alpha stays and the weight is w x alpha, else the result is laid over the
// layer like paint of coverage w.
[[nodiscard]] bool apply_to_pixels(std::span<float> samples, std::size_t colors,
                                   const std::vector<Plane> &source, const ChannelBlend &blend,
                                   const MixWeights &weights, bool preserve_alpha,
                                   const base::CancelCheck &cancel);

// out = (blend(b, s) - b) x opacity x mask + b with b from `base`, s from `source`, over the
// shorter plane. `out` may be `source` itself: each value is read before it is written.
[[nodiscard]] bool mix_calculation_planes(const Plane &source, const Plane &base,
                                          const ChannelBlend &blend, float opacity,
                                          const Plane *mask, Plane &out,
                                          const base::CancelCheck &cancel);

} // namespace engine
