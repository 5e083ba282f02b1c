/*
 * Blends float planes by weight: it averages planes, applies a source to one plane or to
 * interleaved pixels with alpha, and mixes two planes into an output. The blending entry points
 * pass a generic lambda to with_channel_blend, which calls it with the blend function `op`, so the
 * loops are compiled for the type of that function. Apply functions then choose a loop by which of
 * mask and selection are present. Nothing is shared between calls; results go straight into the
 * caller's span.
 */
#include "channel_cmds/channel_mix.hpp"

#include <algorithm>

namespace engine {
namespace {

// A NaN comes out as NaN: comparisons with it are false, and std::max and std::min then return
// their first argument.
float clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

} // namespace

// Works in place because planes[i] is overwritten only after pixel i has been summed, and no other
// pixel reads it. Two planes of two pixels, {0.2, 0.4} and {0.6, 0.8}, leave {0.4, 0.6} in the
// first; the second is unchanged. With fewer than two planes there is nothing to average.
void mean_into_first(std::span<float> planes, std::size_t count, std::size_t plane_count) {
  if (plane_count < 2)
    return;
  const float n = static_cast<float>(plane_count);
  for (std::size_t i = 0; i < count; ++i) {
    float sum = 0;
    for (std::size_t k = 0; k < plane_count; ++k)
      sum += planes[k * count + i];
    planes[i] = sum / n;
  }
}

namespace {

// `Masked` and `Selected` may be true only when the matching pointer is set, as it is read without
// a test.
template <bool Masked, bool Selected, class Op>
void apply_plane_loop(std::span<float> target, std::size_t stride, const float *source,
                      const MixWeights &weights, Op op) {
  const std::size_t count = target.size() / stride;
  for (std::size_t i = 0; i < count; ++i) {
    float w = weights.opacity;
    if constexpr (Masked)
      w *= weights.mask[i];
    if constexpr (Selected)
      w *= weights.selection[i];
    const float t = target[i * stride];
    // Moves from the old value towards the blend by w: with t = 0.2, a blend of 0.6 and w = 0.5
    // the result is 0.4.
    target[i * stride] = clamp01((op(t, source[i]) - t) * w + t);
  }
}

} // namespace

void apply_to_plane(std::span<float> target, std::size_t stride, const float *source,
                    const ChannelBlend &blend, const MixWeights &weights) {
  with_channel_blend(blend, [&](auto op) {
    if (weights.mask && weights.selection)
      apply_plane_loop<true, true>(target, stride, source, weights, op);
    else if (weights.mask)
      apply_plane_loop<true, false>(target, stride, source, weights, op);
    else if (weights.selection)
      apply_plane_loop<false, true>(target, stride, source, weights, op);
    else
      apply_plane_loop<false, false>(target, stride, source, weights, op);
  });
}

namespace {

// The loop of apply_to_pixels with its per-call choices fixed at compile time, so that the
// per-pixel work carries no test of them.
template <bool Preserve, bool Masked, bool Selected, class Op>
void apply_pixels_loop(std::span<float> samples, std::size_t colors,
                       const std::array<const float *, 4> &source, const MixWeights &weights,
                       Op op) {
  const std::size_t stride = colors + 1;
  const std::size_t count = samples.size() / stride;
  for (std::size_t i = 0; i < count; ++i) {
    float *pixel = &samples[i * stride];
    float w = weights.opacity;
    if constexpr (Masked)
      w *= weights.mask[i];
    if constexpr (Selected)
      w *= weights.selection[i];
    const float a = std::clamp(pixel[colors], 0.0f, 1.0f);
    // At zero weight the pixel is left exactly as it was. The skip also protects the division
    // below: without `Preserve`, a weight above 0 and up to 1 makes the coverage positive.
    const float applied = Preserve ? w * a : w;
    if (applied <= 0)
      continue;
    // k is the share of the old paint still visible. With w = 0.5 and a = 0.5, k is 0.25 and the
    // coverage 0.75; for c = 0.2 and e = 0.8 the colour is (0.2 x 0.25 + 0.8 x 0.5) / 0.75 = 0.6.
    // With `Preserve` the same values give 0.6 x 0.25 + 0.2 = 0.35.
    const float k = (1 - w) * a;
    const float coverage = w + k;
    for (std::size_t j = 0; j < colors; ++j) {
      const float c = pixel[j];
      const float s = source[j][i];
      // The blend where the layer is opaque, the source where it is transparent.
      const float e = (op(c, s) - s) * a + s;
      pixel[j] = Preserve ? (e - c) * applied + c : (c * k + e * w) / coverage;
    }
    pixel[colors] = Preserve ? a : coverage;
  }
}

template <bool Preserve, class Op>
void apply_pixels_weighted(std::span<float> samples, std::size_t colors,
                           const std::array<const float *, 4> &source, const MixWeights &weights,
                           Op op) {
  if (weights.mask && weights.selection)
    apply_pixels_loop<Preserve, true, true>(samples, colors, source, weights, op);
  else if (weights.mask)
    apply_pixels_loop<Preserve, true, false>(samples, colors, source, weights, op);
  else if (weights.selection)
    apply_pixels_loop<Preserve, false, true>(samples, colors, source, weights, op);
  else
    apply_pixels_loop<Preserve, false, false>(samples, colors, source, weights, op);
}

} // namespace

// Only the first `colors` pointers of `source` are read, so there can be at most four colour
// channels.
void apply_to_pixels(std::span<float> samples, std::size_t colors,
                     const std::array<const float *, 4> &source, const ChannelBlend &blend,
                     const MixWeights &weights, bool preserve_alpha) {
  with_channel_blend(blend, [&](auto op) {
    if (preserve_alpha)
      apply_pixels_weighted<true>(samples, colors, source, weights, op);
    else
      apply_pixels_weighted<false>(samples, colors, source, weights, op);
  });
}

// Writing over `source` works at stride 1 because each value is read before its place is written.
// At stride 2, pixel 1 would overwrite source[2] before pixel 2 reads it.
void mix_calculation_planes(const float *source, const float *base, std::size_t count,
                            const ChannelBlend &blend, float opacity, const float *mask,
                            std::span<float> out, std::size_t stride) {
  with_channel_blend(blend, [&](auto op) {
    // Without a mask the weight is the opacity alone: a loop with no per-pixel test of it.
    if (!mask) {
      for (std::size_t i = 0; i < count; ++i) {
        const float b = base[i];
        out[i * stride] = clamp01((op(b, source[i]) - b) * opacity + b);
      }
      return;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const float b = base[i];
      out[i * stride] = clamp01((op(b, source[i]) - b) * opacity * mask[i] + b);
    }
  });
}

} // namespace engine
