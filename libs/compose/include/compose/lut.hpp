#pragma once
// Lookup tables of transfer curves: 4096 entries, entry i belonging to the input i / 4095. An
// absent table stands for the identity. Lookups clamp the input to 0..1 and interpolate linearly
// between neighbouring entries, so a map passed through any table ends in the table's range.

#include "compose/map.hpp"

#include <cstddef>
#include <optional>
#include <vector>

namespace compose {

inline constexpr std::size_t kLutSize = 4096;

using Lut = std::vector<float>;

[[nodiscard]] Lut identity_lut();

// Linear lookup of v in a table of at least one entry.
[[nodiscard]] float lut_lookup(const Lut &table, float v) noexcept;

// The map with every value passed through the table (unchanged when there is none).
[[nodiscard]] Map apply_lut(Map map, const std::optional<Lut> &table);

} // namespace compose
