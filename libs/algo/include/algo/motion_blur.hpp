#pragma once
// Motion Blur: every output pixel averages the source along a segment of the given length and
// direction centred on it (angle in degrees, counter-clockwise on screen, y downward). The
// segment's n + 1 points are split bilinearly into integer-offset taps; beyond the source's
// rect the samples are transparent black. With the alpha flag colour is premultiplied.

#include "algo/float_image.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace algo {

struct MotionTap {
  std::int32_t dx = 0, dy = 0;
  float weight = 0;
};

// The taps in order of first appearance; none for a non-finite angle or a length outside
// 64 .. 2000 (the range the frequency-domain route takes).
std::optional<std::vector<MotionTap>> motion_kernel(float angle, float distance);

std::vector<float> motion_blur(const FloatImage &source, const geom::IntRect &target, bool alpha,
                               float angle, float distance);

} // namespace algo
