#include "cms/lut3d.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace cms {

base::Result<Lut3D, LutError> lut3d_new(Lut3D candidate) {
  const std::uint64_t n = candidate.size;
  if (n < kMinLutSize || n > kMaxLutSize)
    return base::fail(fmt::format("unsupported LUT size {}", n));
  const std::uint64_t entries = n * n * n;
  if (candidate.data.size() != entries * 3)
    return base::fail(
        fmt::format("expected {} entries, found {}", entries, candidate.data.size() / 3));
  if (!std::ranges::all_of(candidate.data, [](float v) { return std::isfinite(v); }))
    return base::fail("non-finite LUT value");
  return candidate;
}

Lut3D identity_lut(std::uint64_t n) {
  Lut3D table;
  table.title = "Identity";
  table.size = n;
  const float d = static_cast<float>(std::max<std::uint64_t>(n, 2) - 1);
  table.data.reserve(n * n * n * 3);
  auto value = [&](std::uint64_t i) { return std::min(1.0f, static_cast<float>(i) / d); };
  for (std::uint64_t b = 0; b < n; ++b)
    for (std::uint64_t g = 0; g < n; ++g)
      for (std::uint64_t r = 0; r < n; ++r)
        table.data.insert(table.data.end(), {value(r), value(g), value(b)});
  return table;
}

} // namespace cms
