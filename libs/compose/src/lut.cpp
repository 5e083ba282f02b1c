#include "compose/lut.hpp"

#include <algorithm>
#include <cmath>

namespace compose {

Lut identity_lut() {
  Lut table(kLutSize);
  for (std::size_t i = 0; i < kLutSize; ++i)
    table[i] = static_cast<float>(i) / static_cast<float>(kLutSize - 1);
  return table;
}

float lut_lookup(const Lut &table, float v) noexcept {
  const std::size_t n = table.size();
  if (n == 0)
    return v;
  // NaN reads as 0 so that every result is an entry of the table's range.
  const float clamped = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
  const float t = clamped * static_cast<float>(n - 1);
  const auto i = static_cast<std::size_t>(std::floor(t));
  const std::size_t j = std::min(i + 1, n - 1);
  return table[i] + (t - static_cast<float>(i)) * (table[j] - table[i]);
}

Map apply_lut(Map map, const std::optional<Lut> &table) {
  if (!table)
    return map;
  for (float &v : map.values)
    v = lut_lookup(*table, v);
  return map;
}

} // namespace compose
