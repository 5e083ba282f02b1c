#pragma once
// Reading a response curve: the monotone cubic through its points, clamped to each segment's
// output range; x is clamped to 0..1 (NaN reads as 0). The identity curve returns x itself.

#include "paint/response_curve.hpp"

namespace paint {

float eval_curve(const ResponseCurve &curve, float x) noexcept;

} // namespace paint
