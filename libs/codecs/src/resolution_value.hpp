#pragma once
// The range every resolution read from or written into EXIF and XMP must lie in.

#include "codecs/image_metadata.hpp"

#include <cmath>
#include <optional>

namespace codecs::detail {

inline bool resolution_value_ok(double v) { return v > 0 && std::isfinite(v) && v <= 1'000'000; }

[[nodiscard]] inline std::optional<Resolution> checked_resolution(double x, double y) {
  if (!resolution_value_ok(x) || !resolution_value_ok(y))
    return std::nullopt;
  return Resolution{static_cast<float>(x), static_cast<float>(y)};
}

} // namespace codecs::detail
