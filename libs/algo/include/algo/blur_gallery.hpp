#pragma once
// The Blur Gallery's five blurs, arms of the dispatcher, single-threaded per tile. Positions are
// fractions of the run's reference rectangle, lengths fractions of its shorter side, blur values
// Gaussian sigmas of clamp(blur, 0, 500) x 0.6 pixels; pixels are taken at their centres in
// document coordinates, so tiles agree at their seams.
//
// Tilt-Shift, Iris and Field give every pixel a sigma and blend seven Gaussian-blurred copies
// (0 and sigma_max / 32 .. sigma_max) by it; colour is blended premultiplied. Spin and Path smear
// pixels along an elliptical arc or a direction from drawn paths and keep the rest.

#include "algo/filter_context.hpp"
#include "algo/filter_kind.hpp"
#include "algo/float_image.hpp"

#include <span>
#include <vector>

namespace algo {

std::vector<float> tilt_shift_blur(const FloatImage &source, const geom::IntRect &target,
                                   const FilterContext &context, const kinds::TiltShift &params);
std::vector<float> iris_blur(const FloatImage &source, const geom::IntRect &target,
                             const FilterContext &context, std::span<const kinds::IrisPin> pins);
std::vector<float> field_blur(const FloatImage &source, const geom::IntRect &target,
                              const FilterContext &context, std::span<const kinds::FieldPin> pins);
std::vector<float> spin_blur(const FloatImage &source, const geom::IntRect &target,
                             const FilterContext &context, std::span<const kinds::SpinPin> pins);
std::vector<float> path_blur(const FloatImage &source, const geom::IntRect &target,
                             const FilterContext &context, std::span<const kinds::BlurPath> paths);

// The weight of level i (0 .. 6) for a pixel of sigma s: a tent between neighbouring levels.
float gallery_level_weight(int level, float s, const float (&levels)[7]) noexcept;

} // namespace algo
