#include "channel_cmds/channel_mix.hpp"

#include "channel_cmds/plane_bands.hpp"

#include <algorithm>
#include <array>

namespace engine {
namespace {

float weight_at(const MixWeights &weights, std::size_t i) {
  float w = weights.opacity;
  if (weights.mask)
    w *= (*weights.mask)[i];
  if (weights.selection)
    w *= (*weights.selection)[i];
  return w;
}

} // namespace

Plane mean_plane(std::vector<Plane> planes) {
  if (planes.size() == 1)
    return std::move(planes.front());
  const std::size_t count = planes.empty() ? 0 : planes.front().size();
  Plane out(count);
  const float n = static_cast<float>(planes.size());
  for_pixel_bands(count, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      float sum = 0;
      for (const Plane &plane : planes)
        sum += plane[i];
      out[i] = sum / n;
    }
  });
  return out;
}

bool apply_to_plane(Plane &target, const Plane &source, const ChannelBlend &blend,
                    const MixWeights &weights, const base::CancelCheck &cancel) {
  const std::size_t count = std::min(target.size(), source.size());
  return with_channel_blend(blend, [&](auto op) {
    return for_pixel_bands(
        count,
        [&](std::size_t first, std::size_t last) {
          for (std::size_t i = first; i < last; ++i) {
            const float t = target[i];
            target[i] = (op(t, source[i]) - t) * weight_at(weights, i) + t;
          }
        },
        cancel);
  });
}

bool apply_to_pixels(std::span<float> samples, std::size_t colors, const std::vector<Plane> &source,
                     const ChannelBlend &blend, const MixWeights &weights, bool preserve_alpha,
                     const base::CancelCheck &cancel) {
  const std::size_t stride = colors + 1;
  const std::size_t count = samples.size() / stride;
  std::array<const float *, 4> planes{};
  for (std::size_t j = 0; j < colors && j < planes.size(); ++j)
    planes[j] = (j < source.size() ? source[j] : source.front()).data();
  return with_channel_blend(blend, [&](auto op) {
    return for_pixel_bands(
        count,
        [&](std::size_t first, std::size_t last) {
          for (std::size_t i = first; i < last; ++i) {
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
              const float s = planes[j][i];
              // The blend where the layer is opaque, the source where it is transparent.
              const float e = (op(c, s) - s) * a + s;
              pixel[j] = preserve_alpha ? (e - c) * applied + c : (c * k + e * w) / coverage;
            }
            pixel[colors] = preserve_alpha ? a : coverage;
          }
        },
        cancel);
  });
}

bool mix_calculation_planes(const Plane &source, const Plane &base, const ChannelBlend &blend,
                            float opacity, const Plane *mask, Plane &out,
                            const base::CancelCheck &cancel) {
  const std::size_t count = std::min(source.size(), base.size());
  out.resize(count);
  return with_channel_blend(blend, [&](auto op) {
    return for_pixel_bands(
        count,
        [&](std::size_t first, std::size_t last) {
          for (std::size_t i = first; i < last; ++i) {
            const float b = base[i];
            const float m = mask ? (*mask)[i] : 1.0f;
            out[i] = (op(b, source[i]) - b) * opacity * m + b;
          }
        },
        cancel);
  });
}

} // namespace engine
