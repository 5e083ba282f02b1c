/*
 * Refines the pairwise fits into one joint solution with a shared lens coefficient.
 * adjust_with_lens sorts the fits, builds both the problem and its starting parameters in that
 * order, solves in the pixels of the reduced copies, and scales cameras, error and focal length
 * back to full size. For the cylinder and the sphere, match positions are first taken back to
 * unprojected pixels, since the problem carries the projection itself.
 */
#include "layer_cmds/auto_align_lens.hpp"

#include "algo/pano_adjustment.hpp"
#include "algo/panorama_projection.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace engine {
namespace {

// Matches kept per pair for the adjustment, evenly spread over the inliers.
constexpr std::size_t kRetained = 80;

bool on_panorama(std::uint8_t projection) {
  return projection == placement_cylindrical || projection == placement_spherical;
}

algo::PanoProjection camera_projection(std::uint8_t projection) {
  if (projection == placement_cylindrical)
    return algo::PanoProjection::Cylindrical;
  if (projection == placement_spherical)
    return algo::PanoProjection::Spherical;
  return algo::PanoProjection::Plane;
}

// Feature positions of a projected copy back to the copy's own pixels.
struct SourcePositions {
  // Empty for the plane projections, whose features were found on the unprojected copy, so
  // positions pass through as they are.
  std::optional<algo::PanoramaPlacement> projected;
  std::optional<std::array<double, 2>> operator()(double x, double y) const {
    if (!projected)
      return std::array<double, 2>{x, y};
    return algo::from_panorama(*projected, x, y);
  }
};

// Thins a fit's inliers and orders each pair by image index: for layer 2 against reference 0 the
// set is (0, 2) and its first points are the reference's. A pair is dropped when either end has no
// source position, which keeps both point lists equally long.
algo::PanoCorrespondences retained_matches(const AlignPairFit &fit, std::size_t reference,
                                           const SourcePositions &source) {
  const bool layer_first = fit.layer < reference;
  algo::PanoCorrespondences set{
      std::min(fit.layer, reference), std::max(fit.layer, reference), {}, {}};
  // Rounded up so that no more than kRetained remain: 200 inliers give step 3 and 67 matches, 80
  // give step 1 and all 80.
  const std::size_t step = (fit.inliers.size() + kRetained - 1) / kRetained;
  for (std::size_t k = 0; k < fit.inliers.size(); k += std::max<std::size_t>(step, 1)) {
    const algo::PointPair &pair = fit.inliers[k];
    const auto layer = source(pair.x, pair.y), fixed = source(pair.u, pair.v);
    if (!layer || !fixed)
      continue;
    set.first_points.push_back(layer_first ? *layer : *fixed);
    set.second_points.push_back(layer_first ? *fixed : *layer);
  }
  return set;
}

algo::PanoAdjustment adjustment_problem(const std::vector<AlignPairFit> &fits,
                                        const LensAdjustInput &input, std::size_t images) {
  algo::PanoAdjustment problem;
  const std::array<double, 2> centre{input.reduced_width / 2.0, input.reduced_height / 2.0};
  problem.centers.assign(images, centre);
  problem.reference = input.reference;
  // Shifts centre-relative coordinates to pixel positions: on a 1000 x 800 copy the origin lands
  // on (500, 400).
  problem.reference_transform = {1, 0, centre[0], 0, 1, centre[1], 0, 0, 1};
  problem.model = input.model;
  problem.projection = camera_projection(input.projection);
  problem.geometric_correction = true;
  problem.refine_focal = on_panorama(input.projection);
  problem.focal0 = input.focal / input.reduction;
  SourcePositions source;
  // Kind, focal length and centre must agree with the projection under which align_by_features
  // found the features; otherwise the positions would be taken back to the wrong pixels.
  if (on_panorama(input.projection))
    source.projected = algo::PanoramaPlacement{input.projection == placement_cylindrical
                                                   ? algo::PanoramaKind::Cylindrical
                                                   : algo::PanoramaKind::Spherical,
                                               problem.focal0,
                                               centre[0],
                                               centre[1],
                                               0,
                                               0};
  for (const AlignPairFit &fit : fits) {
    problem.free.push_back(fit.layer);
    problem.correspondences.push_back(retained_matches(fit, input.reference, source));
  }
  return problem;
}

// The camera's placement: its homography relative to the optical centre; on the cylinder and
// the sphere the shift beyond the centre.
Placement placement_of(const algo::PanoCamera &camera, std::uint8_t projection) {
  Placement placement;
  placement.kind = on_panorama(projection) ? projection : placement_planar;
  placement.ox = camera.center[0], placement.oy = camera.center[1];
  placement.lens = camera.radial_k;
  placement.focal = camera.focal;
  placement.matrix = camera.homography;
  // The camera's shift includes the centre, the placement's doesn't: 520 with a centre of 500 is
  // stored as 20. camera_of in auto_align_registration.cpp adds the centre again.
  if (on_panorama(projection)) {
    placement.matrix = {1, 0, camera.homography[2] - placement.ox,
                        0, 1, camera.homography[5] - placement.oy,
                        0, 0, 1};
  }
  return placement;
}

} // namespace

// Without fits the result stays untouched. The match counts in `result.matches` remain those of
// the pairwise fits in any case.
void adjust_with_lens(const std::vector<AlignPairFit> &fits, const LensAdjustInput &input,
                      AlignResult &result) {
  if (fits.empty())
    return;
  std::vector<AlignPairFit> ordered = fits;
  std::sort(ordered.begin(), ordered.end(),
            [](const AlignPairFit &a, const AlignPairFit &b) { return a.layer < b.layer; });
  const algo::PanoAdjustment problem = adjustment_problem(ordered, input, result.placements.size());
  // The layout is positional: model parameters per fit in the order of `problem.free`, then the
  // lens coefficient, then the logarithm of the focal length if it is refined. The logarithm needs
  // a focal length above zero.
  std::vector<double> params;
  for (const AlignPairFit &fit : ordered)
    algo::append_model_parameters(
        problem.model, algo::multiply_matrices(fit.matrix, problem.reference_transform), params);
  params.push_back(0); // the lens coefficient starts at none
  if (problem.refine_focal)
    params.push_back(std::log(problem.focal0));
  const algo::PanoAdjusted adjusted = algo::adjust_panorama(problem, params);
  std::size_t retained = 0;
  for (const auto &set : problem.correspondences)
    retained += set.first_points.size();
  // The last residuals belong to the lens and focal terms, not to matches, and are left out of the
  // error. Adding `priors` to the index instead of subtracting it from the size avoids unsigned
  // wraparound.
  const std::size_t priors = problem.refine_focal ? 2 : 1;
  double squares = 0;
  for (std::size_t i = 0; i + priors < adjusted.residuals.size(); ++i)
    squares += adjusted.residuals[i] * adjusted.residuals[i];
  const double scale = double(input.reduction);
  const auto cameras = algo::cameras_from_params(problem, adjusted.params);
  // An image without a camera keeps the placement it had before, so layers whose fit failed remain
  // failed.
  for (std::size_t i = 0; i < cameras.size(); ++i)
    if (cameras[i].projection != algo::PanoProjection::Unplaced)
      result.placements[i] =
          placement_of(algo::scale_pano_camera(cameras[i], scale), input.projection);
  // The error was measured in reduced pixels: 0.5 at a reduction of 3 is reported as 1.5.
  result.rms = std::sqrt(squares / double(std::max<std::size_t>(retained, 1))) * scale;
  result.focal = cameras[input.reference].focal * scale;
  result.radial_k = cameras[input.reference].radial_k;
}

} // namespace engine
