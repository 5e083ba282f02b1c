#pragma once
// The global adjustment of a registration: once every joined image has a first transform from
// chained pairwise fits, Levenberg-Marquardt moves the motion parameters of every image but the
// reference (and, when asked, one lens coefficient shared by all cameras and the focal length)
// so that the two canvas positions of every retained correspondence coincide as nearly as they
// can.
//
// The parameter vector holds, for each free image in `free` order, its model's parameters
// (Translation: tx, ty; Similarity: a, b, tx, ty; Homography: h00 h01 h02 h10 h11 h12 h20 h21),
// then with geometric correction the lens coefficient k, then with refine_focal ln focal. The
// residuals are the canvas x and y differences of every correspondence whose two cameras are
// placed, then the priors 20 k and 2 (ln focal - ln focal0), which hold the lens near none and
// the focal length near its start; their number never changes within one adjustment.
//
// Pure and deterministic: the Jacobian's columns are computed on the pool, each on its own copy
// of the vector, and gathered in parameter order.

#include "algo/pano_camera.hpp"
#include "algo/transform_fit.hpp"

#include <array>
#include <cstddef>
#include <vector>

namespace algo {

// Matched source positions of two images (first < second), in their own pixels.
struct PanoCorrespondences {
  std::size_t first = 0, second = 0;
  std::vector<std::array<double, 2>> first_points, second_points;
};

struct PanoAdjustment {
  std::vector<std::array<double, 2>> centers; // every image's optical centre
  std::vector<PanoCorrespondences> correspondences;
  std::size_t reference = 0;
  Matrix3 reference_transform{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<std::size_t> free; // the placed images but the reference, ascending
  TransformModel model = TransformModel::Homography;
  PanoProjection projection = PanoProjection::Plane;
  bool geometric_correction = false;
  bool refine_focal = false;
  double focal0 = 1;
};

std::size_t model_parameter_count(TransformModel model) noexcept;

// The model's parameters read from a transform divided by its last entry, appended to `params`.
void append_model_parameters(TransformModel model, const Matrix3 &transform,
                             std::vector<double> &params);

// One camera per image; Unplaced for an image neither the reference nor free.
std::vector<PanoCamera> cameras_from_params(const PanoAdjustment &problem,
                                            const std::vector<double> &params);

std::vector<double> pano_residuals(const PanoAdjustment &problem,
                                   const std::vector<double> &params);

// Central differences of the first `count` residuals in parameter `index`.
std::vector<double> residual_jacobian_column(const PanoAdjustment &problem,
                                             const std::vector<double> &params, std::size_t index,
                                             std::size_t count);

struct PanoAdjusted {
  std::vector<double> params;
  std::vector<double> residuals;
};

// At most 40 damped Gauss-Newton steps, each accepted only when it lowers the sum of squares;
// the start vector comes back unchanged when none does.
PanoAdjusted adjust_panorama(const PanoAdjustment &problem, std::vector<double> params);

} // namespace algo
