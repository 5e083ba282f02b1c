// The registration camera (forward and backward mappings, scaling), the dense solver and the
// global adjustment with its lens coefficient: correspondences made through known cameras must
// give the known lens back.

#include "algo/linear_solve.hpp"
#include "algo/pano_adjustment.hpp"
#include "algo/pano_camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

using algo::PanoCamera;
using algo::PanoProjection;

PanoCamera test_camera(PanoProjection projection, double k, const algo::Matrix3 &h) {
  PanoCamera camera;
  camera.focal = 400;
  camera.center = {160, 120};
  camera.radial_k = k;
  camera.homography = h;
  camera.projection = projection;
  return camera;
}

constexpr algo::Matrix3 kShifted{1.02, -0.03, 175, 0.03, 1.02, 110, 0, 0, 1};

struct CameraCase {
  const char *name;
  PanoProjection projection;
  double k;
};

void PrintTo(const CameraCase &c, std::ostream *os) { *os << c.name; }

class PanoCameraMapping : public ::testing::TestWithParam<CameraCase> {};

TEST_P(PanoCameraMapping, BackwardUndoesForwardAndScalingCommutes) {
  const CameraCase &c = GetParam();
  const PanoCamera camera = test_camera(c.projection, c.k, kShifted);
  const PanoCamera doubled = algo::scale_pano_camera(camera, 2);
  for (const auto &[x, y] : {std::pair{0.0, 0.0}, {160.0, 120.0}, {319.0, 5.0}, {40.0, 230.0}}) {
    const auto [u, v] = algo::pano_source_to_canvas(camera, x, y);
    const auto back = algo::pano_canvas_to_source(camera, u, v);
    ASSERT_TRUE(back.has_value()) << x << "," << y;
    EXPECT_NEAR((*back)[0], x, 1e-6) << x << "," << y;
    EXPECT_NEAR((*back)[1], y, 1e-6) << x << "," << y;
    const auto [u2, v2] = algo::pano_source_to_canvas(doubled, 2 * x, 2 * y);
    EXPECT_NEAR(u2, 2 * u, 1e-9) << x << "," << y;
    EXPECT_NEAR(v2, 2 * v, 1e-9) << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, PanoCameraMapping,
    ::testing::Values(CameraCase{"plane", PanoProjection::Plane, 0},
                      CameraCase{"planeBarrel", PanoProjection::Plane, -0.08},
                      CameraCase{"planePincushion", PanoProjection::Plane, 0.05},
                      CameraCase{"cylinder", PanoProjection::Cylindrical, -0.04},
                      CameraCase{"sphere", PanoProjection::Spherical, 0.03}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

TEST(PanoCamera, ForwardMappingRules) {
  // The reference of a plane registration (a translation by its centre) maps pixels onto
  // themselves; only a lens term moves them, and a tiny one already does.
  const algo::Matrix3 centred{1, 0, 160, 0, 1, 120, 0, 0, 1};
  const auto same =
      algo::pano_source_to_canvas(test_camera(PanoProjection::Plane, 0, centred), 17.25, 200.5);
  EXPECT_EQ(same, (std::array<double, 2>{17.25, 200.5}));
  const auto moved =
      algo::pano_source_to_canvas(test_camera(PanoProjection::Plane, 1e-9, centred), 17.25, 200.5);
  EXPECT_NE(moved, same);
  // r = 200 at focal 400 and k = -0.1: 200 (1 - 0.1 / 4) = 195.
  const auto barrel =
      algo::pano_source_to_canvas(test_camera(PanoProjection::Plane, -0.1, centred), 360, 120);
  EXPECT_NEAR(barrel[0], 160 + 195, 1e-9);
  EXPECT_EQ(barrel[1], 120);
  for (const auto projection : {PanoProjection::Cylindrical, PanoProjection::Spherical}) {
    const auto column = algo::pano_source_to_canvas(test_camera(projection, 0, centred), 160, 10);
    EXPECT_EQ(column[0], 160) << int(projection);
    const auto row = algo::pano_source_to_canvas(test_camera(projection, 0, centred), 300, 120);
    EXPECT_EQ(row[1], 120) << int(projection);
  }
}

TEST(PanoCamera, BackwardMappingRefusals) {
  const algo::Matrix3 centred{1, 0, 160, 0, 1, 120, 0, 0, 1};
  const PanoCamera cylinder = test_camera(PanoProjection::Cylindrical, 0, centred);
  EXPECT_FALSE(algo::pano_local_to_source(cylinder, 1.55 * 400, 0).has_value());
  EXPECT_TRUE(algo::pano_local_to_source(cylinder, 1.5 * 400, 0).has_value());
  const PanoCamera sphere = test_camera(PanoProjection::Spherical, 0, centred);
  EXPECT_FALSE(algo::pano_local_to_source(sphere, 0, -1.55 * 400).has_value());
  // The centre itself needs no Newton step.
  const auto centre =
      algo::pano_local_to_source(test_camera(PanoProjection::Plane, -0.2, centred), 0, 0);
  EXPECT_EQ(centre, (std::array<double, 2>{160, 120}));
  // A lens so strong that no radius reaches the point.
  EXPECT_FALSE(algo::pano_local_to_source(test_camera(PanoProjection::Plane, -3, centred), 400, 0));
  EXPECT_FALSE(algo::pano_canvas_to_source(
      test_camera(PanoProjection::Plane, 0, {1, 2, 0, 2, 4, 0, 0, 0, 1}), 5, 5));
  // Behind the horizon of a projective plane.
  EXPECT_FALSE(algo::pano_canvas_to_source(
      test_camera(PanoProjection::Plane, 0, {1, 0, 0, 0, 1, 0, 0.01, 0, 1}), 200, 0));
}

TEST(LinearSolve, SolvesPivotsAndRefusesSingularSystems) {
  // The first pivot is zero, so rows must be exchanged.
  const auto x = algo::solve_linear_system(3, {0, 2, 1, 1, 1, 1, 2, 1, 3}, {7, 6, 13});
  ASSERT_TRUE(x.has_value());
  EXPECT_NEAR((*x)[0], 1, 1e-12);
  EXPECT_NEAR((*x)[1], 2, 1e-12);
  EXPECT_NEAR((*x)[2], 3, 1e-12);
  EXPECT_FALSE(algo::solve_linear_system(2, {1, 2, 2, 4}, {1, 2}).has_value());
  EXPECT_FALSE(algo::solve_linear_system(1, {1e-15}, {1}).has_value());
  EXPECT_FALSE(algo::solve_linear_system(2, {1, 0, 0}, {1, 2}).has_value());
}

// Two plane images of one lens; image 1 is placed by `truth`. Correspondences are made exact
// through the true cameras on a grid over image 1.
struct LensProblem {
  algo::PanoAdjustment problem;
  PanoCamera first, second;
};

LensProblem two_image_problem(double k, const algo::Matrix3 &truth, algo::TransformModel model) {
  LensProblem out;
  algo::PanoAdjustment &p = out.problem;
  p.centers = {{160, 120}, {160, 120}};
  p.reference = 0;
  p.reference_transform = {1, 0, 160, 0, 1, 120, 0, 0, 1};
  p.free = {1};
  p.model = model;
  p.geometric_correction = true;
  p.focal0 = 400;
  out.first = test_camera(PanoProjection::Plane, k, p.reference_transform);
  out.second = test_camera(PanoProjection::Plane, k, truth);
  algo::PanoCorrespondences set{0, 1, {}, {}};
  for (double y = 4; y < 240; y += 10)
    for (double x = 4; x < 320; x += 10) {
      const auto [u, v] = algo::pano_source_to_canvas(out.second, x, y);
      const auto in_first = algo::pano_canvas_to_source(out.first, u, v);
      if (!in_first || (*in_first)[0] < 0 || (*in_first)[0] > 320 || (*in_first)[1] < 0 ||
          (*in_first)[1] > 240)
        continue;
      set.first_points.push_back(*in_first);
      set.second_points.push_back({x, y});
    }
  p.correspondences.push_back(set);
  return out;
}

TEST(PanoAdjustment, RecoversAKnownLensCoefficient) {
  // The prior that holds the lens near none pulls the estimate a little towards 0, the more
  // so where a homography can take up part of the lens's effect.
  const struct {
    algo::TransformModel model;
    algo::Matrix3 truth;
    double tolerance; // relative to k
  } cases[] = {
      {algo::TransformModel::Translation, {1, 0, 230, 0, 1, 100, 0, 0, 1}, 0.1},
      {algo::TransformModel::Similarity, {0.999, 0.035, 228, -0.035, 0.999, 104, 0, 0, 1}, 0.1},
      {algo::TransformModel::Homography, {1.01, 0.02, 226, -0.01, 0.99, 103, 1e-5, -2e-5, 1}, 0.2},
  };
  for (const auto &c : cases)
    for (const double k : {-0.08, 0.04}) {
      const LensProblem lens = two_image_problem(k, c.truth, c.model);
      ASSERT_GT(lens.problem.correspondences[0].first_points.size(), 40u);
      // Start from the transform without a lens, a little off.
      algo::Matrix3 start = c.truth;
      start[2] += 3, start[5] -= 2;
      std::vector<double> params;
      algo::append_model_parameters(c.model, start, params);
      params.push_back(0);
      const algo::PanoAdjusted adjusted = algo::adjust_panorama(lens.problem, params);
      const double found = adjusted.params.back();
      EXPECT_NEAR(found, k, c.tolerance * std::fabs(k)) << int(c.model) << " " << k;
      // The residuals: two per correspondence and the prior 20 k last.
      const std::size_t matches = lens.problem.correspondences[0].first_points.size();
      ASSERT_EQ(adjusted.residuals.size(), 2 * matches + 1);
      EXPECT_DOUBLE_EQ(adjusted.residuals.back(), 20 * found);
      double squares = 0;
      for (std::size_t i = 0; i < 2 * matches; ++i)
        squares += adjusted.residuals[i] * adjusted.residuals[i];
      EXPECT_LT(std::sqrt(squares / double(matches)), 0.05) << int(c.model) << " " << k;
      const auto cameras = algo::cameras_from_params(lens.problem, adjusted.params);
      EXPECT_EQ(cameras[0].radial_k, found);
      EXPECT_EQ(cameras[1].radial_k, found) << "one lens for every camera";
    }
}

TEST(PanoAdjustment, VectorLayoutPriorsAndTheStillStart) {
  LensProblem lens =
      two_image_problem(0, {1, 0, 230, 0, 1, 100, 0, 0, 1}, algo::TransformModel::Translation);
  algo::PanoAdjustment &p = lens.problem;
  // Without correction on the plane the vector is the free image's parameters alone, and a
  // start that already fits exactly comes back unchanged.
  p.geometric_correction = false;
  const std::vector<double> exact{230, 100};
  const algo::PanoAdjusted still = algo::adjust_panorama(p, exact);
  EXPECT_EQ(still.params, exact);
  for (const double r : still.residuals)
    EXPECT_NEAR(r, 0, 1e-9);
  // With both on the cylinder the vector ends with k and ln f, and two priors follow.
  p.geometric_correction = true;
  p.refine_focal = true;
  p.projection = PanoProjection::Cylindrical;
  const std::vector<double> params{230, 100, 0.01, std::log(440.0)};
  const std::vector<double> r = algo::pano_residuals(p, params);
  ASSERT_EQ(r.size(), 2 * p.correspondences[0].first_points.size() + 2);
  EXPECT_DOUBLE_EQ(r[r.size() - 2], 20 * 0.01);
  EXPECT_NEAR(r.back(), 2 * (std::log(440.0) - std::log(400.0)), 1e-12);
  const auto cameras = algo::cameras_from_params(p, params);
  EXPECT_NEAR(cameras[1].focal, 440, 1e-9);
  EXPECT_EQ(cameras[1].projection, PanoProjection::Cylindrical);
  // An image neither free nor the reference is unplaced and adds no residuals.
  p.centers.push_back({160, 120});
  p.correspondences.push_back({1, 2, {{5, 5}}, {{6, 6}}});
  EXPECT_EQ(algo::pano_residuals(p, params).size(), r.size());
  EXPECT_EQ(algo::cameras_from_params(p, params)[2].projection, PanoProjection::Unplaced);
  // The second camera's x shift moves every x residual by minus one.
  const std::vector<double> column = algo::residual_jacobian_column(p, params, 0, 4);
  EXPECT_NEAR(column[0], -1, 1e-6);
  EXPECT_NEAR(column[1], 0, 1e-6);
  EXPECT_NEAR(column[2], -1, 1e-6);
}

} // namespace
