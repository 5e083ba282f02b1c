#pragma once
// Fitting a plane transform to point correspondences, plainly (least squares) and robustly
// (RANSAC with a fixed seed, so the same input always gives the same answer).
//
// A correspondence says that (x, y) of the moving image shows what (u, v) of the reference
// shows; a fitted matrix M (3 x 3, row-major) maps (x, y) onto (u, v). Translation needs one
// correspondence, Similarity (rotation, uniform scale, translation) two, Homography four in
// general position; fewer, or a degenerate set, gives none.

#include "algo/projective_warp.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace algo {

enum class TransformModel : std::uint8_t { Translation, Similarity, Homography };

struct PointPair {
  double x = 0, y = 0; // moving
  double u = 0, v = 0; // reference
};

std::size_t model_sample_size(TransformModel model) noexcept;

std::optional<Matrix3> fit_transform(std::span<const PointPair> pairs, TransformModel model);

// Squared distance between M (x, y) and (u, v); infinite where M sends the point to infinity.
double transfer_error(const Matrix3 &m, const PointPair &pair) noexcept;

struct RobustFit {
  Matrix3 matrix{};
  std::vector<std::size_t> inliers; // indices into the pairs, ascending
  double rms = 0;                   // over the inliers
};

// The model with the most correspondences within `threshold` pixels, refitted to them; none
// when fewer than `min_inliers` agree.
std::optional<RobustFit> ransac_transform(std::span<const PointPair> pairs, TransformModel model,
                                          double threshold, std::size_t min_inliers,
                                          std::size_t iterations = 2000);

} // namespace algo
