#include "default_cmyk_pair.hpp"

#include "cms/builtin_profiles.hpp"

#include <optional>

namespace color::detail {
namespace {

std::optional<cms::ColorTransform> build_default(bool cmyk_to_rgb) {
  const auto cmyk = cms::builtin_profile(cms::BuiltinProfile::CoatedCmyk);
  const auto srgb = cms::builtin_profile(cms::BuiltinProfile::Srgb);
  if (!cmyk || !srgb)
    return std::nullopt;
  auto transform = cmyk_to_rgb ? cms::transform_new(*cmyk, *srgb, kCmykTransformFlags)
                               : cms::transform_new(*srgb, *cmyk, kCmykTransformFlags);
  if (!transform)
    return std::nullopt;
  return std::move(*transform);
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
