#pragma once
// Geometric correction for the feature registration of Auto-Align Layers: the pairwise fits of
// every layer against the reference become first transforms, and one global adjustment moves
// them together with a radial lens coefficient shared by all layers (and, on the cylinder and
// the sphere, the focal length), so that the retained matches coincide on the canvas. Every
// placement then carries the lens term, the reference's too: undoing the lens moves the
// reference's pixels as well.

#include "layer_cmds/auto_align_registration.hpp"

#include "algo/transform_fit.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

// One layer's robust fit against the reference on the reduced copies (projected ones for the
// cylinder and the sphere): the matrix maps the layer's positions onto the reference's.
struct AlignPairFit {
  std::size_t layer = 0;
  algo::Matrix3 matrix{};
  std::vector<algo::PointPair> inliers; // ascending, (x, y) the layer's, (u, v) the reference's
};

struct LensAdjustInput {
  std::uint32_t reduced_width = 0, reduced_height = 0;
  std::uint32_t reduction = 1;
  std::uint8_t projection = 0; // the projection code
  std::size_t reference = 0;
  double focal = 0; // full-size pixels
  algo::TransformModel model = algo::TransformModel::Homography;
};

// Replaces the result's placements of the reference and of every fitted layer, its residual
// error, focal length and lens coefficient by those of the adjustment.
void adjust_with_lens(const std::vector<AlignPairFit> &fits, const LensAdjustInput &input,
                      AlignResult &result);

} // namespace engine
