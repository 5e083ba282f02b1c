#include "channel_cmds/channel_mix.hpp"

#include <algorithm>

namespace engine {
namespace {

float weight_at(const MixWeights &weights, std::size_t i) {
  float w = weights.opacity;
  if (weights.mask)
    w *= weights.mask[i];
  if (weights.selection)
    w *= weights.selection[i];
  return w;
}

float clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

} // namespace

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

void apply_to_plane(std::span<float> target, std::size_t stride, const float *source,
                    const ChannelBlend &blend, const MixWeights &weights) {
  const std::size_t count = target.size() / stride;
  with_channel_blend(blend, [&](auto op) {
    for (std::size_t i = 0; i < count; ++i) {
      const float t = target[i * stride];
      target[i * stride] = clamp01((op(t, source[i]) - t) * weight_at(weights, i) + t);
    }
  });
}

void apply_to_pixels(std::span<float> samples, std::size_t colors,
                     const std::array<const float *, 4> &source, const ChannelBlend &blend,
                     const MixWeights &weights, bool preserve_alpha) {
  const std::size_t stride = colors + 1;
  const std::size_t count = samples.size() / stride;
  with_channel_blend(blend, [&](auto op) {
    for (std::size_t i = 0; i < count; ++i) {
      float *pixel = &samples[i * stride];
      const float w = weight_at(weights, i);
      const float a = std::clamp(pixel[colors], 0.0f, 1.0f);
      const float applied = preserve_alpha ? w * a : w;
      if (applied <= 0)
        continue;
      const float k = (1 - w) * a;
      const float coverage = w + k;
      for (std::size_t j = 0; j < colors; ++j) {
        const float c = pixel[j];
        const float s = source[j][i];
        // The blend where the layer is opaque, the source where it is transparent.
        const float e = (op(c, s) - s) * a + s;
        pixel[j] = preserve_alpha ? (e - c) * applied + c : (c * k + e * w) / coverage;
      }
      pixel[colors] = preserve_alpha ? a : coverage;
    }
  });
}

void mix_calculation(const float *source, const float *base, std::size_t count,
                     const ChannelBlend &blend, float opacity, const float *mask,
                     std::span<float> out, std::size_t stride) {
  with_channel_blend(blend, [&](auto op) {
    const auto one = [&](std::size_t i) {
      const float b = base[i];
      const float m = mask ? mask[i] : 1.0f;
      return clamp01((op(b, source[i]) - b) * opacity * m + b);
    };
    for (std::size_t i = 0; i < count; ++i)
      out[i * stride] = one(i);
  });
}

} // namespace engine
