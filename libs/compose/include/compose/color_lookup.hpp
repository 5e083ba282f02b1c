#pragma once
// Sampling a 3D colour table: size^3 RGB triples, red varying fastest. Pure; never fails.

#include <array>
#include <cstdint>
#include <span>

namespace compose::adjust {

// The table at `rgb` (each channel clamped to 0..1), trilinear or tetrahedral; the input comes
// back unchanged when size < 2 or the table holds fewer than size^3 * 3 floats.
[[nodiscard]] std::array<float, 3> lut3d_sample(std::span<const float> table, std::uint32_t size,
                                                const std::array<float, 3> &rgb,
                                                bool tetrahedral) noexcept;

} // namespace compose::adjust
