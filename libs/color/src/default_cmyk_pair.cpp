#include "default_cmyk_pair.hpp"

#include <optional>

namespace color::detail {
namespace {

// Built-in profiles are not available to this library yet: both directions count as failed
// builds, so CMYK conversions without a document context use the fixed formulas.
std::optional<cms::ColorTransform> build_default(bool cmyk_to_rgb) {
  (void)cmyk_to_rgb;
  return std::nullopt;
}

} // namespace

const cms::ColorTransform *default_cmyk_to_rgb() {
  static const std::optional<cms::ColorTransform> transform = build_default(true);
  return transform ? &*transform : nullptr;
}

const cms::ColorTransform *default_rgb_to_cmyk() {
  static const std::optional<cms::ColorTransform> transform = build_default(false);
  return transform ? &*transform : nullptr;
}

} // namespace color::detail
