#pragma once
// The process-wide default CMYK transform pair (built-in coated CMYK <-> built-in sRGB), each
// direction built once on first use; null when its build failed, which is final.

#include "cms/transform.hpp"

namespace color::detail {

const cms::ColorTransform *default_cmyk_to_rgb();
const cms::ColorTransform *default_rgb_to_cmyk();

// The flags word of every CMYK transform here: relative colorimetric, black-point
// compensation, exact float evaluation.
inline constexpr std::uint32_t kCmykTransformFlags =
    cms::kFlagBlackPointCompensation | cms::kFlagExactFloat | cms::intent_flag(1);

} // namespace color::detail
