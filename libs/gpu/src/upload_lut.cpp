/*
 * Uploads lookup rows as a single-channel float texture kLutWidth wide and returns its id, or the
 * creation error with nothing written.
 */
#include "gpu/upload_lut.hpp"

#include <algorithm>
#include <vector>

namespace gpu {

std::expected<TextureId, GpuError> upload_lut(Backend &backend, std::span<const float> values,
                                              std::int32_t rows) {
  const auto height = std::max(rows, 1);
  // Missing values stay zero, surplus ones are dropped.
  std::vector<float> texels(kLutWidth * static_cast<std::size_t>(height), 0.0f);
  std::copy_n(values.begin(), std::min(values.size(), texels.size()), texels.begin());
  auto made = backend.create_texture("vm_compose_lut", kLutWidth, height, TextureFormat::R32F);
  if (made)
    backend.write_texture(*made, {0, 0, static_cast<std::int32_t>(kLutWidth), height}, texels);
  return made;
}

} // namespace gpu
