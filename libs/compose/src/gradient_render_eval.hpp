#pragma once
// The per-pixel gradient evaluation shared by the RGBA and CMYK fill renderers.

#include "compose/gradient_render.hpp"

#include <span>

namespace compose::detail {

// Writes channels + 1 floats (values, then alpha) per pixel of `rect` into `out`, rows on the
// worker pool.
void evaluate_gradient(const doc::GradientFill &gradient, const PreparedGradient &prepared,
                       const geom::IntRect &rect, const geom::IntRect &frame,
                       DitherQuantiser quantiser, std::span<float> out);

} // namespace compose::detail
