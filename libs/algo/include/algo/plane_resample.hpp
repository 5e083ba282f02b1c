#pragma once
// Reducing a float plane by an integer factor (block means; blocks cut by the right or bottom
// border average only the pixels they hold) and enlarging it back bilinearly to a given size.
// Planes are row-major; output rows run in bands on the pool.

#include <cstdint>
#include <span>
#include <vector>

namespace algo {

struct ReducedPlane {
  std::vector<float> plane;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

// Size ceil(width / factor) x ceil(height / factor); a factor of 0 or 1 copies the plane.
[[nodiscard]] ReducedPlane box_downsample_plane(std::span<const float> plane, std::uint64_t width,
                                                std::uint64_t height, std::uint64_t factor);

// Samples the low_width x low_height plane at pixel centres of the width x height grid that it
// was reduced from by `factor`; an empty low plane gives zeros.
[[nodiscard]] std::vector<float> bilinear_upsample_plane(std::span<const float> plane,
                                                         std::uint64_t low_width,
                                                         std::uint64_t low_height,
                                                         std::uint64_t width, std::uint64_t height,
                                                         std::uint64_t factor);

} // namespace algo
