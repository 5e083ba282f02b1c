#include "doc/duotone.hpp"

#include <algorithm>

namespace doc {
namespace {

constexpr float kMinSegmentWidth = 1e-6f;

// The curve is walked in stored order, not sorted: the inks' curves are kept as read.
float ink_density(const std::vector<CurvePoint> &curve, float amount) {
  if (curve.empty())
    return amount;
  if (curve.size() == 1 || amount <= curve.front().input)
    return curve.front().output;
  for (std::size_t k = 1; k < curve.size(); ++k) {
    if (curve[k].input >= amount) {
      const CurvePoint &a = curve[k - 1], &b = curve[k];
      return a.output + (amount - a.input) * (b.output - a.output) /
                            std::max(b.input - a.input, kMinSegmentWidth);
    }
  }
  return curve.back().output;
}

} // namespace

std::array<float, 3> duotone_display_color(const Duotone &duotone, float x) {
  std::array<float, 3> rgb{1, 1, 1};
  if (duotone.inks.empty())
    return rgb;
  const float amount = std::clamp(1.0f - std::clamp(x, 0.0f, 1.0f), 0.0f, 1.0f);
  for (const DuotoneInk &ink : duotone.inks) {
    const float d = std::clamp(ink_density(ink.curve, amount), 0.0f, 1.0f);
    for (std::size_t i = 0; i < 3; ++i)
      rgb[i] *= 1.0f - d * (1.0f - ink.color[i]);
  }
  return rgb;
}

} // namespace doc
